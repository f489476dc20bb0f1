// The record-at-a-time layer over the device record file.

#include "discovery/DeviceFile.h"

#include <algorithm>
#include <map>

#include "core/Reporter.h"

namespace {

// Success value shared by every DeviceFile operation.
constexpr std::uint16_t Ok = 0;
// The single failure value; callers can tell one failure from another only by the status text that
// was set before it was returned.
constexpr std::uint16_t Failure = 0xFFFF;

// ".\OVDsDev.OVDS" names a file in the working directory.
std::string LocalPath(std::string path)
{
    // Every backslash becomes a forward slash, so the default ".\OVDsDev.OVDS" becomes
    // "./OVDsDev.OVDS".
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

// The path is converted once here; Path() and the messages built from it show the converted form.
DeviceFile::DeviceFile(Reporter& reporter, const std::string& path)
    : reporter_(reporter), path_(LocalPath(path))
{
}

// Sets the status text and hands back Failure, so a caller can report and return in one statement.
std::uint16_t DeviceFile::Report(const char* tag, const char* text)
{
    reporter_.SetStatusText(tag, text);
    return Failure;
}

std::uint16_t DeviceFile::DeviceFileOpen()
{
    // An open file is left as it is, marks included, so every operation can call this first at no
    // cost.
    if (file_.IsOpen())
        return Ok;
    // This failure also raises an error window, unlike the later failures, which only set the
    // status text.
    if (!file_.Open(path_, lockWaitMilliseconds_)) {
        const char* tag = "<DeviceFileOpen()> ";
        const char* text = "Create Device File FAILED!";
        reporter_.SetStatusText(tag, text);
        reporter_.ShowError(tag, text, "CREATE DEVICE FILE FAILED!");
        return Failure;
    }
    // The marks are reset only on a fresh open, because a new handle starts at offset 0.
    currentMark_ = 0;
    nextMark_ = 0;
    return Ok;
}

std::uint16_t DeviceFile::DeviceFileBOF()
{
    if (DeviceFileOpen() != Ok)
        return Failure;
    if (!file_.Seek(0))
        return Report("<DeviceFileBOF()> ", "Device File BOF FAILED!");
    currentMark_ = 0;
    nextMark_ = 0;
    return Ok;
}

std::uint16_t DeviceFile::DeviceFileEOF()
{
    if (DeviceFileOpen() != Ok)
        return Failure;
    // The length returned doubles as the new position. Both marks are set to it, so a following
    // write lands after the last byte.
    const std::optional<std::uint64_t> length = file_.SeekToEnd();
    if (!length)
        return Report("<DeviceFileEOF()> ", "Device File EOF FAILED!");
    currentMark_ = static_cast<std::uint32_t>(*length);
    nextMark_ = currentMark_;
    return Ok;
}

std::uint16_t DeviceFile::DeviceFilePosition(std::uint32_t position)
{
    if (DeviceFileOpen() != Ok)
        return Failure;
    if (!file_.Seek(position))
        return Report("<DeviceFilePosition()> ", "Device File Position FAILED!");
    // NextMark is left alone, so a ReadNext after this call still continues from the record read
    // before the move.
    currentMark_ = position;
    return Ok;
}

std::uint16_t DeviceFile::DeviceFileRead()
{
    const char* tag = "<DeviceFileRead()> ";
    if (DeviceFileOpen() != Ok)
        return Failure;

    // CurrentMark is taken from the handle's real offset rather than the stored mark, so it is
    // right after any seek.
    const std::optional<std::uint64_t> start = file_.Position();
    if (!start)
        return Report(tag, "Device File Read Mark Current FAILED!");
    currentMark_ = static_cast<std::uint32_t>(*start);

    // A POSIX read reports the end of the file as a count of zero, never as
    // an error, so it ends up as a short read below.
    const RecordFile::Transfer read = file_.Read(record_.Data(), DeviceFileRecord::Size);
    // The count is kept even when the read fails. For example, if the file is 300 bytes long,
    // reading the second record moves 44 bytes and returns "Invalid Read Length!" with
    // LastTransferCount 44, while reading at offset 300 moves 0.
    transferCount_ = read.count;
    if (read.status == RecordFile::Status::Failed)
        return Report(tag, "Error Reading Device File!");
    if (read.count != DeviceFileRecord::Size)
        return Report(tag, "Invalid Read Length!");

    const std::optional<std::uint64_t> end = file_.Position();
    if (!end)
        return Report(tag, "Device File Read Mark Next FAILED!");
    // On success NextMark is CurrentMark plus 256.
    nextMark_ = static_cast<std::uint32_t>(*end);
    return Ok;
}

std::uint16_t DeviceFile::DeviceFileWrite()
{
    const char* tag = "<DeviceFileWrite()> ";
    if (DeviceFileOpen() != Ok)
        return Failure;

    const std::optional<std::uint64_t> start = file_.Position();
    if (!start)
        return Report(tag, "Device File Write Mark Current FAILED!");
    currentMark_ = static_cast<std::uint32_t>(*start);

    const RecordFile::Transfer written = file_.Write(record_.Data(), DeviceFileRecord::Size);
    // As with a read, the count is kept when the write fails, so a partial write shows how far it
    // got.
    transferCount_ = written.count;
    if (written.status == RecordFile::Status::Failed)
        return Report(tag, "Error Writing Device File!");
    if (written.count != DeviceFileRecord::Size)
        return Report(tag, "Invalid Write Length!");

    const std::optional<std::uint64_t> end = file_.Position();
    if (!end)
        return Report(tag, "Device File Write Mark Next FAILED!");
    nextMark_ = static_cast<std::uint32_t>(*end);
    return Ok;
}

std::uint16_t DeviceFile::DeviceFileReadCurrent()
{
    // The last read or write left the position after the record, so the position must go back to
    // CurrentMark first.
    if (DeviceFilePosition(currentMark_) != Ok)
        return Failure;
    return DeviceFileRead();
}

std::uint16_t DeviceFile::DeviceFileWriteCurrent()
{
    // WriteCurrent rewrites the record in place. It is used after a lookup to change the record
    // just found, without moving the records after it.
    if (DeviceFilePosition(currentMark_) != Ok)
        return Failure;
    return DeviceFileWrite();
}

std::uint16_t DeviceFile::DeviceFileReadNext()
{
    // After BOF NextMark is 0, so the first call reads the record at 0 and sets NextMark to 256. A
    // scan ends when a short or zero-length read at the end fails.
    currentMark_ = nextMark_;
    return DeviceFileReadCurrent();
}

std::uint16_t DeviceFile::DeviceFileAppend()
{
    // The record goes at the file's length, even one that is not a multiple of 256. For a 300-byte
    // file it is written at bytes 300 to 555.
    if (DeviceFileEOF() != Ok)
        return Failure;
    if (DeviceFileWrite() != Ok)
        return Failure;
    // The file is cut at the position just after the new record, so nothing remains beyond it.
    if (!file_.TruncateHere())
        return Failure;
    return Ok;
}

std::uint16_t DeviceFile::DeviceFileLookup(const DeviceRecord& device)
{
    // Every lookup restarts from the first record. The first matching record wins over any later
    // duplicate.
    if (DeviceFileBOF() != Ok)
        return Failure;
    while (DeviceFileReadNext() == Ok) {
        if (record_.Identifies(device))
            return Ok;
    }
    // Not recorded yet (or the rest of the file cannot be read): record it.
    record_.Fill(device);
    // Once the append succeeds, CurrentMark points at the new record, and the record buffer holds
    // the device's fields with whatever key the device carried.
    return DeviceFileAppend();
}

std::vector<std::optional<std::string>> DeviceFile::DeviceFileLookupAll(
    const std::vector<DeviceRecord>& devices)
{
    // Every entry starts empty and stays empty for a device whose record is neither found nor
    // made.
    std::vector<std::optional<std::string>> keys(devices.size());
    // The devices by what identifies a record: serial number and MAC
    // address, as they are stored.
    using Identity = std::pair<std::string, std::string>;
    // Devices that read the same once stored share one entry, so they share one record and one
    // key.
    std::map<Identity, std::vector<std::size_t>> unfound;
    for (std::size_t i = 0; i < devices.size(); ++i)
        unfound[{DeviceFileRecord::Stored(DeviceFileField::SerialNum, devices[i].SerialNum),
                 DeviceFileRecord::Stored(DeviceFileField::MacAddr, devices[i].MacAddr)}]
            .push_back(i);
    // If the file cannot be opened or rewound, every key stays empty.
    if (DeviceFileBOF() != Ok)
        return keys;
    // The scan stops as soon as every device is found. Erasing an entry once it is found means the
    // first matching record wins.
    while (!unfound.empty() && DeviceFileReadNext() == Ok) {
        const auto found = unfound.find(
            {record_.Text(DeviceFileField::SerialNum), record_.Text(DeviceFileField::MacAddr)});
        if (found == unfound.end())
            continue;
        for (std::size_t i : found->second)
            keys[i] = record_.Key();
        unfound.erase(found);
    }
    // Not recorded yet: one record for each, in the order the devices came.
    std::vector<std::vector<std::size_t>> rest;
    for (auto& entry : unfound)
        rest.push_back(std::move(entry.second));
    // The index sets do not overlap and each one is in ascending order, so sorting the vectors
    // orders the groups by their first device. For example, with devices A, B, A2 where A2 has A's
    // identity, the groups are {0,2} and {1}, and A is recorded first.
    std::sort(rest.begin(), rest.end());
    for (const std::vector<std::size_t>& same : rest) {
        // The new record is built from the first device of the group.
        record_.Fill(devices[same.front()]);
        // After a failed append, this group and every later group keep empty keys.
        if (DeviceFileAppend() != Ok)
            break;
        for (std::size_t i : same)
            keys[i] = record_.Key();
    }
    return keys;
}

std::uint16_t DeviceFile::DeviceFileSync()
{
    // The file is not opened here, so a sync after Reset, or before any use, fails.
    if (!file_.IsOpen() || !file_.Sync())
        return Report("<DeviceFileSync()> ", "Device File Sync FAILED!");
    return Ok;
}

void DeviceFile::Reset()
{
    // Closing the file also releases its exclusive lock. The next operation opens the file again
    // and waits for the lock as SetLockWait allows.
    file_.Close();
    record_.Clear();
    currentMark_ = 0;
    nextMark_ = 0;
    transferCount_ = 0;
}
