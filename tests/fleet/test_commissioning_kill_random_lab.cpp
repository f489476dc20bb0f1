// A commissioning of twenty factory devices on one address, each given
// encryption and a new key, killed with SIGKILL at random instants; after
// each, `status --all` runs, and every device that encrypts answers under
// the key its record holds, whatever the instant.  The instants come from
// a seeded generator (RV_KILL_SEED, else the time) and are printed;
// RV_KILL_INSTANTS says how many (two unless set), and RV_KILL_AT names
// instants to try again.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fleet/Plan.h"
#include "support/PlanEdit.h"
#include "support/ProgramRun.h"
#include "support/RecordedKeys.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

constexpr int Devices = 20;

int EnvNumber(const char* name, int otherwise)
{
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : otherwise;
}

TEST(CommissioningKillRandomLab, NoKeyIsLostWhereverTheRunIsKilled)
{
    ASSERT_TRUE(probe::inLab()) << probe::labProblem();
    const std::vector<std::string> addresses = probe::labAddresses();
    ASSERT_GT(addresses.size(), static_cast<std::size_t>(Devices));
    const unsigned seed = static_cast<unsigned>(
        EnvNumber("RV_KILL_SEED", static_cast<int>(std::time(nullptr) & 0x7FFFFFFF)));
    const int instants = EnvNumber("RV_KILL_INSTANTS", 2);
    std::mt19937 random(seed);
    // A whole run takes about eight seconds in the lab; the instants
    // spread over it.
    std::uniform_int_distribution<int> instant(0, 7500);
    // RV_KILL_AT lists instants in milliseconds to try again, in place of
    // the random ones.
    std::vector<int> chosen;
    if (const char* text = std::getenv("RV_KILL_AT"))
        for (std::istringstream words(text); !words.eof();) {
            int at = 0;
            if (words >> at)
                chosen.push_back(at);
            else
                break;
        }
    std::printf("kill instants (seed %u):", seed);
    const int rounds = chosen.empty() ? instants : static_cast<int>(chosen.size());
    for (int round = 0; round < rounds; ++round) {
        const int at = chosen.empty() ? instant(random) : chosen[round];
        SCOPED_TRACE("killed at " + std::to_string(at) + " ms");
        TempWorkDir dir;
        probe::SimProcess sim({"--share-addresses", "--addresses",
                               probe::sharedAddress(addresses[0], Devices), "--restart-delay",
                               "300", "--grace", "200", "--seed",
                               std::to_string((seed + round) % 100000)});
        ASSERT_TRUE(sim.ready()) << sim.console();

        const ProgramResult plan =
            RunProgram({RV_FLEET_PROGRAM, "plan", "--first-ip", addresses[1], "--names",
                        "Room {n:02}", "--output", "plan.csv"},
                       dir.Path());
        ASSERT_EQ(plan.exitStatus, 0) << plan.err;
        const std::vector<PlanRow> rows = EditPlan(dir.File("plan.csv"), [](std::vector<PlanRow>& rows) {
            for (PlanRow& row : rows) {
                row.Encryption = "256";
                row.Key = "new";
            }
        });
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(Devices));

        const auto start = std::chrono::steady_clock::now();
        const ProgramResult configure =
            RunProgram({RV_FLEET_PROGRAM, "configure", "--plan", "plan.csv"}, dir.Path(), [&] {
                return std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(at);
            }, SIGKILL);
        // An instant after the run's end kills nothing; it is told so.
        if (configure.signal == SIGKILL)
            std::printf(" %d ms", at);
        else
            std::printf(" %d ms (ended after %.1f s)", at, configure.seconds);
        std::fflush(stdout);
        ASSERT_TRUE(probe::waitUntil(
            [&] {
                for (int dev = 1; dev <= Devices; ++dev)
                    if (sim.state(std::to_string(dev))["up"] != "yes")
                        return false;
                return true;
            },
            30000));

        const ProgramResult status =
            RunProgram({RV_FLEET_PROGRAM, "status", "--all", "--json"}, dir.Path());
        const auto keys = RecordedKeys(dir.File("OVDsDev.OVDS"));
        const std::string pending = ReadWholeFile(dir.File("OVDsDev.Pending"));
        for (int dev = 1; dev <= Devices; ++dev) {
            auto state = sim.state(std::to_string(dev));
            SCOPED_TRACE("device " + std::to_string(dev) + " at " + state["address"]);
            // A factory device has no key yet.
            if (state["encryption"] != "256")
                continue;
            ASSERT_FALSE(state["key"].empty());
            EXPECT_EQ(status.out.find(state["key"]), std::string::npos);
            // A device on an address of its own was asked, and settled;
            // one that still shares an address keeps its keys pending.
            const auto recorded = keys.find(state.at("mac"));
            const bool settled = recorded != keys.end() && recorded->second == state.at("key");
            const bool kept = pending.find(state.at("key")) != std::string::npos;
            EXPECT_TRUE(settled || kept) << "its key is nowhere on disk\n" << status.err;
            if (state.at("address") != addresses[0]) {
                EXPECT_TRUE(settled) << status.err;
            }
        }
    }
    std::printf("\n");
}

}  // namespace
