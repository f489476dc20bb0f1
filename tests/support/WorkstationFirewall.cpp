/*
 * Builds and applies the lab workstation's firewall rules. CloseInboundExcept and
 * ForgetIdleDatagramFlowsQuickly first check probe::inLab, then act through the unnamed helpers:
 * RunNft feeds a whole nftables script to one nft run, and WriteSetting writes one kernel setting
 * file. Each action returns "" on success, or else the first problem as text.
 */
#include "support/WorkstationFirewall.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/SimProbe.h"

namespace firewall {

namespace {

// The one table that the script creates, deletes and then defines again, so no other table is
// touched.
const char* const Table = "rv_workstation";

std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    // For "  tcp \r", first is 2 and the last non-blank is 4, so the length 4 - 2 + 1 = 3 gives
    // "tcp".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Runs nft with the script on its input; "" when it succeeded.
std::string RunNft(const std::string& script)
{
    // The pipe only carries the script in; nft's messages, merged by 2>&1, go to this process's
    // own output, so the returned error holds the script rather than nft's words.
    std::FILE* nft = ::popen("nft -f - 2>&1", "w");
    if (!nft)
        return "nft cannot be started";
    std::fwrite(script.data(), 1, script.size(), nft);
    const int status = ::pclose(nft);
    return status == 0 ? "" : "nft refused the rules:\n" + script;
}

std::string WriteSetting(const std::string& path, const std::string& value)
{
    std::ofstream file(path);
    file << value << "\n";
    file.close();
    // Checks the stream after close, so a failed flush also counts as a failed write.
    return file ? "" : "cannot write " + path;
}

}  // namespace

std::string PortText(const Port& port)
{
    return std::to_string(port.number) + "/" + port.protocol;
}

std::vector<Port> ProfilePorts(const std::string& path)
{
    std::ifstream file(path);
    std::vector<Port> ports;
    for (std::string line; std::getline(file, line);) {
        line = Trim(line);
        if (line.rfind("ports=", 0) != 0)
            continue;
        // Skips the six characters of "ports=". For "1,2/udp|49999/tcp" this yields 1/udp, 2/udp
        // and 49999/tcp; an entry without "/" is dropped, and every "ports=" line adds its ports.
        std::istringstream entries(line.substr(6));
        for (std::string entry; std::getline(entries, entry, '|');) {
            const std::size_t slash = entry.find('/');
            if (slash == std::string::npos)
                continue;
            const std::string protocol = Trim(entry.substr(slash + 1));
            std::istringstream numbers(entry.substr(0, slash));
            for (std::string number; std::getline(numbers, number, ',');)
                ports.push_back({std::stoi(number), protocol});
        }
    }
    return ports;
}

std::string ShippedProfile()
{
    return probe::labVariable("RV_SOURCE_DIR") + "/packaging/ufw/relvanta-utility";
}

std::string CloseInboundExcept(const std::vector<Port>& open)
{
    if (!probe::inLab())
        return "not inside a lab: " + probe::labProblem();
    std::string rules;
    for (const Port& port : open)
        rules += "    " + port.protocol + " dport " + std::to_string(port.number) + " accept\n";
    // Made first so that the delete always finds it: the table is replaced
    // as a whole, in one transaction.
    const std::string script = std::string("table inet ") + Table + "\ndelete table inet " + Table
                               + "\ntable inet " + Table + " {\n  chain input {\n"
                               + "    type filter hook input priority 0; policy drop;\n"
                               + "    ct state established,related accept\n"
                               + "    iifname \"lo\" accept\n" + rules + "  }\n}\n";
    return RunNft(script);
}

std::string ForgetIdleDatagramFlowsQuickly()
{
    if (!probe::inLab())
        return "not inside a lab: " + probe::labProblem();
    // Sets both UDP tracking timeouts to one second, returning at the first that cannot be
    // written.
    for (const char* name : {"nf_conntrack_udp_timeout", "nf_conntrack_udp_timeout_stream"})
        if (std::string error = WriteSetting(std::string("/proc/sys/net/netfilter/") + name, "1");
            !error.empty())
            return error;
    return "";
}

}  // namespace firewall
