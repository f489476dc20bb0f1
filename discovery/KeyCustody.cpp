/*
 * Keeps every key a device may be using on the disk. Hold and Settle each pass a change to Locked,
 * which takes the lock file, reads and parses the pending-key file, applies the change and
 * replaces the file only when its text changed. RecordedKey walks the record file from the start
 * and lets it go afterwards.
 */
#include "discovery/KeyCustody.h"

#include <filesystem>

#include "discovery/DeviceFile.h"
#include "discovery/PendingKeys.h"

KeyCustody::KeyCustody(DeviceFile& records, CustodyFiles& files)
    : records_(records),
      files_(files),
      pendingPath_(PendingKeys::PathBeside(records.Path())),
      lockPath_(pendingPath_ + ".lock")
{
    records_.SetLockWait(LockWaitMilliseconds);
}

std::string KeyCustody::RecordedKey(const DeviceRecord& device)
{
    // Asking makes no record file where there is none.
    std::error_code unknown;
    if (!records_.IsOpen() && !std::filesystem::exists(records_.Path(), unknown))
        return std::string();
    std::string key;
    if (records_.DeviceFileBOF() == 0)
        while (records_.DeviceFileReadNext() == 0)
            if (records_.Record().Identifies(device)) {
                key = records_.Record().Key();
                break;
            }
    records_.Reset();
    return key;
}

template <typename Change>
bool KeyCustody::Locked(Change change, std::string& why)
{
    const std::unique_ptr<CustodyFiles::Lock> lock =
        files_.Take(lockPath_, LockWaitMilliseconds, why);
    if (!lock)
        return false;
    std::string text;
    PendingKeys keys;
    if (!ReadPending(keys, text, why))
        return false;
    if (!change(keys))
        return false;
    const std::string changed = keys.Text();
    // Unchanged text is not written back; otherwise the file is replaced whole, which is what lets
    // Pending read without the lock.
    return changed == text || files_.Replace(pendingPath_, changed, why);
}

bool KeyCustody::ReadPending(PendingKeys& keys, std::string& text, std::string& why)
{
    if (!files_.Read(pendingPath_, text, why))
        return false;
    if (!keys.Read(text, why)) {
        why = pendingPath_ + ": " + why;
        return false;
    }
    return true;
}

bool KeyCustody::Pending(PendingKeys& keys, std::string& why)
{
    // The file is only ever replaced whole, so a reading needs no lock.
    std::string text;
    return ReadPending(keys, text, why);
}

bool KeyCustody::Hold(const std::vector<Holding>& keys, std::string& why)
{
    return Locked(
        [&](PendingKeys& pending) {
            for (const auto& [device, given] : keys) {
                // Put keeps the first of any repeat, so the order is the given keys, then the
                // pending ones, then the recorded key: given {K2}, with {K1} pending and K1
                // recorded, the result is K2 K1.
                std::vector<std::string> kept = given;
                const std::vector<std::string> earlier = pending.KeysOf(device);
                kept.insert(kept.end(), earlier.begin(), earlier.end());
                kept.push_back(RecordedKey(device));
                pending.Put(device, kept);
            }
            return true;
        },
        why);
}

bool KeyCustody::Settle(const DeviceRecord& device, const std::string& key, std::string& why)
{
    return Locked(
        [&](PendingKeys& pending) {
            // A failed record write returns false before Remove, so the pending file is left as it
            // was.
            if (!files_.WriteRecordKey(records_, device, key, why))
                return false;
            pending.Remove(device);
            return true;
        },
        why);
}
