#pragma once
// Where control lines come from: standard input (answers on standard
// output) and, when asked, a UNIX stream socket that several clients may
// use at once (answers on the same connection).

#include "ControlCommands.h"
#include "EventLoop.h"
#include "Sockets.h"

#include <map>
#include <string>

namespace sim {

class ControlInterface {
public:
    static constexpr std::size_t MaxLine = 4096;

    ControlInterface(EventLoop &loop, ControlCommands &commands);
    ~ControlInterface();

    void readStandardInput();
    bool listen(const std::string &path, std::string &error);

private:
    struct Client {
        UniqueFd fd;
        std::string input;
        std::string output;
    };

    void onStandardInput();
    void onAccept();
    void onClient(int fd, std::uint32_t events);
    void flush(Client &client);
    void dropClient(int fd);
    // Takes complete lines out of buffer and returns their answers.
    std::string answerLines(std::string &buffer);

    EventLoop &m_loop;
    ControlCommands &m_commands;
    std::string m_stdinBuffer;
    std::string m_path;
    UniqueFd m_listener;
    std::map<int, Client> m_clients;
};

} // namespace sim
