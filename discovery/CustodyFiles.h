#pragma once
// The files that hold keys in custody, as the custody reaches them: the
// pending-key file locked, read and replaced whole, and a key put into a
// device's record and synced.  System() is the program's own, on the disk;
// a test puts in one that records the order in which writes, syncs and
// renames reach the disk.

#include <memory>
#include <string>

#include "core/DeviceRecord.h"

class DeviceFile;

class CustodyFiles {
public:
    // Held for a read, change and write of the pending-key file.
    class Lock {
    public:
        virtual ~Lock() = default;
    };

    virtual ~CustodyFiles() = default;

    // An exclusive lock on the lock file, waited for up to the limit; null
    // with why when it cannot be had.
    virtual std::unique_ptr<Lock> Take(const std::string& lockPath, int waitMilliseconds,
                                       std::string& why) = 0;
    // The file's text; a missing file is empty.  False with why.
    virtual bool Read(const std::string& path, std::string& text, std::string& why) = 0;
    // The file replaced by text (synced before it takes the file's name);
    // an empty text removes it.  False with why.
    virtual bool Replace(const std::string& path, const std::string& text,
                         std::string& why) = 0;
    // The device's record (made when the device has none) holds the key,
    // with encryption on, synced to the disk before this returns true.
    virtual bool WriteRecordKey(DeviceFile& records, const DeviceRecord& device,
                                const std::string& key, std::string& why) = 0;

    // The files on the disk.
    static CustodyFiles& System();
};
