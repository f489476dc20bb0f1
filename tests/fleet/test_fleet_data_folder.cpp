// relvanta-fleet --data-folder when the data folder cannot be made: a wrong
// call (exit status 2) that says why, before any socket is opened.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace {

const std::string Fleet = RV_FLEET_PROGRAM;

TEST(FleetDataFolder, AFolderThatCannotBeMadeIsAWrongCall)
{
    TempWorkDir dir;
    // A regular file where the folder's parent should be.
    const std::string blocker = dir.File("plain-file");
    std::ofstream(blocker) << "not a folder\n";
    for (const std::string& variable :
         {"XDG_DATA_HOME=" + blocker, "XDG_DATA_HOME=" + blocker + "/x"}) {
        const ProgramResult run = RunProgram(
            {"/usr/bin/env", variable, "HOME=" + blocker, Fleet, "--data-folder", "scan"},
            dir.Path());
        EXPECT_EQ(run.exitStatus, 2) << variable << "\n" << run.err;
        EXPECT_EQ(run.err.rfind("relvanta-fleet: ", 0), 0u) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

}  // namespace
