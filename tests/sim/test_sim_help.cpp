// doorlock-sim --help tells a trainer everything sim/README.md says about
// running it: every option, configuration key, control command and fault
// named in the README's tables appears in the help text as written there.

#include "sim/LabConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The backquoted names in the first cell of every table row of the README,
// with "\|" read as "|".
std::vector<std::string> tableNames(const std::string &readme)
{
    std::vector<std::string> names;
    std::istringstream lines(readme);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("| `", 0) != 0)
            continue;
        std::string cell;
        for (std::size_t i = 2; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
                cell += '|';
                ++i;
            } else if (line[i] == '|') {
                break;
            } else {
                cell += line[i];
            }
        }
        for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
            const std::size_t close = cell.find('`', open + 1);
            if (close == std::string::npos)
                break;
            names.push_back(cell.substr(open + 1, close - open - 1));
            open = close;
        }
    }
    return names;
}

TEST(SimHelp, NamesEverythingTheReadmeTablesName)
{
    const char *source = std::getenv("RV_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "RV_SOURCE_DIR names the source tree";
    std::ifstream file(std::string(source) + "/sim/README.md");
    ASSERT_TRUE(file) << "sim/README.md";
    std::stringstream readme;
    readme << file.rdbuf();

    const std::vector<std::string> names = tableNames(readme.str());
    // Options, configuration keys, control commands and faults: dozens.
    ASSERT_GT(names.size(), 50u);
    const std::string help = sim::usageText();
    for (const std::string &name : names)
        EXPECT_NE(help.find(name), std::string::npos) << "--help lacks \"" << name << "\"";
}

TEST(SimHelp, TellsHowToStopAndWhereToRun)
{
    const std::string help = sim::usageText();
    for (const char *part : {"SIGINT", "SIGTERM", "$LAB_DEV_NS", "end of standard input", "--print-config"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

} // namespace
