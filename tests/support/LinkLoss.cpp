#include "support/LinkLoss.h"

#include <cstdio>

#include "support/SimProbe.h"

namespace linkloss {

namespace {

const char* const Table = "rv_link_loss";

// Runs nft with the script, in the device namespace when asked.
std::string RunNft(const std::string& script, bool deviceSide)
{
    const std::string command =
        deviceSide ? "ip netns exec " + probe::labVariable("LAB_DEV_NS") + " nft -f - 2>&1"
                   : std::string("nft -f - 2>&1");
    std::FILE* nft = ::popen(command.c_str(), "w");
    if (!nft)
        return "nft cannot be started";
    std::fwrite(script.data(), 1, script.size(), nft);
    const int status = ::pclose(nft);
    return status == 0 ? "" : "nft refused the rules:\n" + script;
}

// The table made first, so that the delete always finds it.
std::string Replaced(const std::string& body)
{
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
                 + " drop\n  }\n}\n");
    for (bool deviceSide : {false, true})
        if (std::string error = RunNft(script, deviceSide); !error.empty())
            return error;
    return "";
}

std::string Clear()
{
    if (!probe::inLab())
        return "not inside a lab: " + probe::labProblem();
    const std::string script = std::string("table inet ") + Table + "\ndelete table inet " + Table + "\n";
    for (bool deviceSide : {false, true})
        if (std::string error = RunNft(script, deviceSide); !error.empty())
            return error;
    return "";
}

}  // namespace linkloss
