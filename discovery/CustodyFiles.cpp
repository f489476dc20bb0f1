// The custody's files on the disk: the durable small-file routines of the
// platform for the pending-key file, the device record file for the keys.

#include "discovery/CustodyFiles.h"

#include "discovery/DeviceFile.h"
#include "discovery/PendingKeys.h"
#include "platform/DurableFile.h"

namespace {

class LockOnDisk : public CustodyFiles::Lock {
public:
    explicit LockOnDisk(std::unique_ptr<FileLock> lock) : lock_(std::move(lock)) {}

private:
    std::unique_ptr<FileLock> lock_;
};

class FilesOnDisk : public CustodyFiles {
public:
    std::unique_ptr<Lock> Take(const std::string& lockPath, int waitMilliseconds,
                               std::string& why) override
    {
        std::unique_ptr<FileLock> lock = FileLock::Take(lockPath, waitMilliseconds, why);
        if (!lock)
            return nullptr;
        return std::make_unique<LockOnDisk>(std::move(lock));
    }

    bool Read(const std::string& path, std::string& text, std::string& why) override
    {
        return ReadSmallFile(path, PendingKeys::MaxFileSize, text, why);
    }

    bool Replace(const std::string& path, const std::string& text, std::string& why) override
    {
        return ReplaceFileDurably(path, text, why);
    }

    bool WriteRecordKey(DeviceFile& records, const DeviceRecord& device, const std::string& key,
                        std::string& why) override
    {
        bool written = records.DeviceFileLookup(device) == 0;
        if (written &&
            (records.Record().Key() != key || records.Record().Encryption() != "256")) {
            records.Record().SetEncryption("256");
            records.Record().SetKey(key);
            written = records.DeviceFileWriteCurrent() == 0;
        }
        // Even an unchanged record is synced: an earlier write of it may not
        // have reached the disk yet.
        written = written && records.DeviceFileSync() == 0;
        records.Reset();
        if (!written)
            why = records.Path() + ": the device's record cannot be written";
        return written;
    }
};

}  // namespace

CustodyFiles& CustodyFiles::System()
{
    static FilesOnDisk files;
    return files;
}
