#pragma once
// The device record file: one 256-byte record per device ever selected,
// found by serial number and MAC address, holding the device's encryption
// mode and key.  Read and written a record at a time through one record
// buffer and two marks: where the record last read or written starts
// (CurrentMark) and where it ends (NextMark).  The file is opened on first
// use, exclusively, and stays open.
//
// Every operation returns 0 on success, or 0xFFFF after reporting what went
// wrong in the status area.

#include <cstddef>
#include <cstdint>
#include <vector>
#include <optional>
#include <string>

#include "discovery/DeviceFileRecord.h"
#include "core/DeviceRecord.h"
#include "platform/RecordFile.h"

class Reporter;

class DeviceFile {
public:
    static constexpr const char* DefaultPath = ".\\OVDsDev.OVDS";

    // The path is taken relative to the working directory; backslashes
    // separate folders as forward slashes do.
    explicit DeviceFile(Reporter& reporter, const std::string& path = DefaultPath);

    // Opens the file unless it is open, creating it empty when missing.
    std::uint16_t DeviceFileOpen();
    // Moves to the start; both marks 0.
    std::uint16_t DeviceFileBOF();
    // Moves to the end; both marks the file's length.
    std::uint16_t DeviceFileEOF();
    // Moves to a position; CurrentMark follows, NextMark stays.
    std::uint16_t DeviceFilePosition(std::uint32_t position);
    // Reads the 256 bytes at the present position into the record buffer.
    std::uint16_t DeviceFileRead();
    // Writes the record buffer at the present position.
    std::uint16_t DeviceFileWrite();
    // Reads again, or rewrites in place, the record last read or written.
    std::uint16_t DeviceFileReadCurrent();
    std::uint16_t DeviceFileWriteCurrent();
    // Reads the record after the last one.
    std::uint16_t DeviceFileReadNext();
    // Writes the record buffer at the end and cuts the file just after it.
    std::uint16_t DeviceFileAppend();
    // Finds the device's record, or appends one made from the device.  On
    // success the record buffer holds it and CurrentMark is its position.
    std::uint16_t DeviceFileLookup(const DeviceRecord& device);
    // The key of each device's record, found as DeviceFileLookup finds it
    // (and each device met for the first time recorded as it records it),
    // in one pass over the file however many devices are asked for;
    // nothing for a device whose record could not be found or made.
    std::vector<std::optional<std::string>> DeviceFileLookupAll(
        const std::vector<DeviceRecord>& devices);

    // Puts the records written so far on the disk itself; a key written
    // is kept through a power cut only once this has succeeded.
    std::uint16_t DeviceFileSync();

    // Back to the state at start: no file open, both marks 0, buffer clear.
    // The lock on the file goes with it.
    void Reset();

    // How long an open waits for another program that holds the file to
    // let go of it (0, the default: it is refused at once).
    void SetLockWait(int milliseconds) { lockWaitMilliseconds_ = milliseconds; }

    // The single record buffer: the record last read, or last built.
    DeviceFileRecord& Record() { return record_; }
    const DeviceFileRecord& Record() const { return record_; }

    std::uint32_t CurrentMark() const { return currentMark_; }
    std::uint32_t NextMark() const { return nextMark_; }
    // Bytes moved by the last read or write.
    std::size_t LastTransferCount() const { return transferCount_; }
    bool IsOpen() const { return file_.IsOpen(); }
    const std::string& Path() const { return path_; }

private:
    std::uint16_t Report(const char* tag, const char* text);

    Reporter& reporter_;
    std::string path_;
    RecordFile file_;
    DeviceFileRecord record_;
    std::uint32_t currentMark_ = 0;
    std::uint32_t nextMark_ = 0;
    std::size_t transferCount_ = 0;
    int lockWaitMilliseconds_ = 0;
};
