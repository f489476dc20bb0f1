#pragma once
// The custody's files on the disk, with every step that reaches the disk
// written down in order: "lock", "unlock", "read NAME", "replace NAME"
// (with the text it was replaced by) and "record MAC KEY" for a key synced
// into a device's record ("record 02:.. default" for the default key).  A
// step can be made to fail.

#include <memory>
#include <string>
#include <vector>

#include "discovery/CustodyFiles.h"

class RecordingCustodyFiles : public CustodyFiles {
public:
    struct Step {
        std::string what;
        // The text a replacement wrote.
        std::string text;
    };

    std::unique_ptr<Lock> Take(const std::string& lockPath, int waitMilliseconds,
                               std::string& why) override
    {
        std::unique_ptr<Lock> held = disk_.Take(lockPath, waitMilliseconds, why);
        if (!held)
            return nullptr;
        steps.push_back({"lock", ""});
        return std::make_unique<Noted>(std::move(held), steps);
    }
    bool Read(const std::string& path, std::string& text, std::string& why) override
    {
        steps.push_back({"read " + Name(path), ""});
        return disk_.Read(path, text, why);
    }
    bool Replace(const std::string& path, const std::string& text, std::string& why) override
    {
        if (failReplace) {
            why = "refused by the test";
            return false;
        }
        const bool done = disk_.Replace(path, text, why);
        if (done)
            steps.push_back({"replace " + Name(path), text});
        return done;
    }
    bool WriteRecordKey(DeviceFile& records, const DeviceRecord& device, const std::string& key,
                        std::string& why) override
    {
        if (failRecord) {
            why = "refused by the test";
            return false;
        }
        const bool done = disk_.WriteRecordKey(records, device, key, why);
        if (done)
            steps.push_back({"record " + device.MacAddr + " " + (key.empty() ? "default" : key), ""});
        return done;
    }

    // The position of the first step that begins with these words, or -1.
    int Find(const std::string& words) const
    {
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (steps[i].what.rfind(words, 0) == 0)
                return static_cast<int>(i);
        return -1;
    }

    std::vector<Step> steps;
    bool failReplace = false;
    bool failRecord = false;

private:
    class Noted : public Lock {
    public:
        Noted(std::unique_ptr<Lock> held, std::vector<Step>& steps)
            : held_(std::move(held)), steps_(steps)
        {
        }
        ~Noted() override { steps_.push_back({"unlock", ""}); }

    private:
        std::unique_ptr<Lock> held_;
        std::vector<Step>& steps_;
    };

    static std::string Name(const std::string& path)
    {
        const std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    CustodyFiles& disk_ = CustodyFiles::System();
};
