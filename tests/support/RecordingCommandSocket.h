#pragma once
// The command socket as a subsystem sees it: records each close and open in
// order ("close", "open <port>"), and fails the opens with a Windows Sockets
// error code when told to.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/CommandSocketControl.h"

class RecordingCommandSocket : public CommandSocketControl {
public:
    void CloseCommandSocket() override { calls.push_back("close"); }
    bool OpenCommandSocket(std::uint16_t port, int& wsaError) override
    {
        calls.push_back("open " + std::to_string(port));
        if (failWith == 0)
            return true;
        wsaError = failWith;
        return false;
    }

    int Closes() const { return static_cast<int>(std::count(calls.begin(), calls.end(), "close")); }

    std::vector<std::string> calls;
    int failWith = 0;  // 0: every open succeeds
};
