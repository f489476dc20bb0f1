#pragma once
// The firmware port of one device: after the device has answered
// "firmware", it listens on TCP port 30998 of its own address for one
// connection, reads Intel HEX records as text lines until the end-of-file
// record, checks every record's checksum and keeps what arrived in a file.

#include "Console.h"
#include "EventLoop.h"
#include "HexRecord.h"
#include "Sockets.h"

#include <cstdio>
#include <functional>
#include <string>

namespace sim {

constexpr std::uint16_t FirmwarePort = 30998;

class FirmwareReceiver {
public:
    static constexpr int AcceptWindowMs = 30000;
    static constexpr int CloseWaitMs = 10000;
    static constexpr long MaxBytes = 16L * 1024 * 1024;

    enum class Result { Loaded, Rejected, Incomplete, NoConnection };
    struct Report {
        Result result = Result::NoConnection;
        int records = 0;
        long dataBytes = 0;
        long receivedBytes = 0;
        int badRecords = 0;
        std::string problem;
        std::string file;
    };

    // The owner must not destroy the receiver inside done.
    FirmwareReceiver(EventLoop &loop, Console &console, std::string who, std::string filePath,
                     std::function<void(const Report &)> done);
    ~FirmwareReceiver();
    FirmwareReceiver(const FirmwareReceiver &) = delete;
    FirmwareReceiver &operator=(const FirmwareReceiver &) = delete;

    bool listen(const std::string &address, std::string &error);
    // Bytes received on the connection so far.
    long received() const { return m_received; }

    static const char *resultName(Result result);

private:
    void onAccept();
    void onReadable();
    void finish(Result result, const std::string &problem);
    void setTimer(int ms, std::function<void()> action);

    EventLoop &m_loop;
    Console &m_console;
    std::string m_who;
    std::string m_filePath;
    std::function<void(const Report &)> m_done;
    UniqueFd m_listener;
    UniqueFd m_connection;
    std::FILE *m_file = nullptr;
    long m_received = 0;
    HexStream m_stream;
    bool m_finished = false;
    EventLoop::TimerId m_timer = 0;
};

} // namespace sim
