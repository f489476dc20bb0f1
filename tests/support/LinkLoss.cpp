/*
 * Builds nftables scripts and pipes them to nft, either in the test's own namespace (the
 * workstation side) or through `ip netns exec` in the device namespace, so that one table, always
 * the same one, drops packets arriving on lab0. Each script first replaces any table left by an
 * earlier call, so calls can follow one another in any order. Dropped lists that table and reads
 * its first rule counter, and Clear deletes the table on both sides.
 */
#include "support/LinkLoss.h"

#include <cstdio>
#include <cstdlib>

#include "support/SimProbe.h"

namespace linkloss {

namespace {

const char* const Table = "rv_link_loss";

// Runs nft with the script, in the device namespace when asked.
std::string RunNft(const std::string& script, bool deviceSide)
{
    // The device namespace is named by the lab variable. nft's output goes to this process's own
    // output, and only the exit status reaches the caller.
    const std::string command =
        deviceSide ? "ip netns exec " + probe::labVariable("LAB_DEV_NS") + " nft -f - 2>&1"
                   : std::string("nft -f - 2>&1");
    std::FILE* nft = ::popen(command.c_str(), "w");
    if (!nft)
        return "nft cannot be started";
    std::fwrite(script.data(), 1, script.size(), nft);
    const int status = ::pclose(nft);
    // pclose gives nft's exit status, so any rule nft rejects shows up here, and the message
    // carries the whole script so it can be seen.
    return status == 0 ? "" : "nft refused the rules:\n" + script;
}

// The table made first, so that the delete always finds it.
std::string Replaced(const std::string& body)
{
    // Declaring a table that already exists changes nothing. So whether or not an earlier table is
    // there, the delete succeeds and the body builds the table anew, and the script never fails on
    // a missing table.
    return std::string("table inet ") + Table + "\ndelete table inet " + Table + "\n" + body;
}

}  // namespace

std::string LoseEachWay(int percent)
{
    if (!probe::inLab())
        return "not inside a lab: " + probe::labProblem();
    const std::string script =
        Replaced(std::string("table inet ") + Table + " {\n  chain input {\n"
                 + "    type filter hook input priority -300; policy accept;\n"
                 + "    iifname \"lab0\" numgen random mod 100 < " + std::to_string(percent)
                 + " counter drop\n  }\n}\n");
    // The workstation side is set up first. If it fails, the device side is not touched; if the
    // device side fails, the workstation's table stays until Clear.
    for (bool deviceSide : {false, true})
        if (std::string error = RunNft(script, deviceSide); !error.empty())
            return error;
    return "";
}

std::string LoseFirstChange()
{
    if (!probe::inLab())
        return "not inside a lab: " + probe::labProblem();
    // A Request is 119 bytes of text, 147 with its headers; a Change or a
    // ReBoot is longer.
    const std::string script =
        Replaced(std::string("table inet ") + Table + " {\n  chain input {\n"
                 + "    type filter hook input priority -300; policy accept;\n"
                 + "    iifname \"lab0\" udp dport 10004 meta length > 200"
                 + " numgen inc mod 1000000 < 1 counter drop\n  }\n}\n");
    // Only the device side drops here. `numgen inc` counts only the packets that pass the earlier
    // matches, so the first one gets 0, which is below 1, and is dropped. The next 999999 get 1
    // and above and pass.
    return RunNft(script, true);
}

long DroppedOnDeviceSide()
{
    return Dropped(true);
}

long Dropped(bool deviceSide)
{
    const std::string list = std::string("nft list table inet ") + Table + " 2>/dev/null";
    const std::string command =
        deviceSide ? "ip netns exec " + probe::labVariable("LAB_DEV_NS") + " " + list : list;
    std::FILE* nft = ::popen(command.c_str(), "r");
    if (!nft)
        return -1;
    std::string listing;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, nft)) > 0;)
        listing.append(buffer, n);
    if (::pclose(nft) != 0)
        return -1;
    const std::size_t at = listing.find("counter packets ");
    if (at == std::string::npos)
        return -1;
    // The 16 skips "counter packets "; for example "counter packets 3 bytes 450" gives 3. Only the
    // first counter in the listing is read.
    return std::strtol(listing.c_str() + at + 16, nullptr, 10);
}

std::string Clear()
{
    if (!probe::inLab())
        return "not inside a lab: " + probe::labProblem();
    // This uses the same create-then-delete pair as Replaced but with no body, so it succeeds even
    // when no table is there and leaves none behind.
    const std::string script = std::string("table inet ") + Table + "\ndelete table inet " + Table + "\n";
    for (bool deviceSide : {false, true})
        if (std::string error = RunNft(script, deviceSide); !error.empty())
            return error;
    return "";
}

}  // namespace linkloss
