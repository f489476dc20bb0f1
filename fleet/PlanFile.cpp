/*
 * Reads a plan file within PlanFileLimit, where a missing file fails, and writes one durably,
 * though never through a symbolic link.
 */
#include "fleet/PlanFile.h"

#include <sys/stat.h>

#include "platform/DurableFile.h"

bool ReadPlanFileText(const std::string& path, std::string& text, std::string& why)
{
    return ReadSmallFile(path, PlanFileLimit, text, why, WhenMissing::Fail);
}

bool WritePlanFileText(const std::string& path, const std::string& text, std::string& why)
{
    struct stat status {};
    // A path that cannot be examined, such as a missing file, is not refused here;
    // ReplaceFileDurably writes it.
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        why = path + ": a symbolic link; the plan is written only to a file of its own";
        return false;
    }
    return ReplaceFileDurably(path, text, why);
}
