#pragma once
// Checks what a watcher of the tests reported (a simulator's end, a lab
// capture) against what a case of a table expects: no fault at all, or
// exactly one that holds every one of the texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline void ExpectFaults(const std::vector<std::string>& faults, const std::vector<std::string>& holds,
                         const std::string& what)
{
    if (holds.empty()) {
        EXPECT_TRUE(faults.empty()) << what << ": " << (faults.empty() ? "" : faults[0]);
        return;
    }
    ASSERT_EQ(faults.size(), 1u) << what;
    for (const std::string& text : holds)
        EXPECT_NE(faults[0].find(text), std::string::npos) << what << ": no \"" << text << "\" in:\n"
                                                           << faults[0];
}
