#pragma once
// The device's command vocabulary as the utility speaks it: one sender per
// command, each building its text from the selected device's name, the
// device's nonce and the settings it carries, and handing it to the
// transport with the three texts of its failure report.  Only the command
// sequencer calls the senders.

#include <cstdint>
#include <functional>
#include <string>

struct MainState;
struct NonceText;
class CommandSender;

class CommandSet {
public:
    // The millisecond tick count, for the status request's nonce.
    using TickSource = std::function<std::uint32_t()>;

    CommandSet(MainState& state, const NonceText& deviceNonce, CommandSender& sender,
               TickSource tickCount);

    // Sends the command of a queue entry's kind; false, with nothing sent,
    // for a kind without a command (1, 10, 11 and any value outside 2 to 20).
    bool SendForKind(std::int8_t kind);

    void SendStatusRequest();
    void SendgetAllStatus();
    void SendsetUnit_Name();
    void SendsetSN_MAC();
    void SendsetDHCP_IP();
    void SendsetEncrypt_Key();
    void SendsetDT();
    void SendsetDSOn();
    void SendsetDSOff();
    void SendEnergizeTime();
    void SendsetBSOn();
    void SendsetBSOff();
    void SendGetLog();
    void SendWipeLog();
    void SendEnergize();
    void SendOpenDoor();
    void SendCloseDoor();
    void SendUpdateFirmware();

private:
    // The failure report of one sender.
    struct Report {
        const char* tag;
        const char* failureText;
        const char* caption;
    };

    // DevName "|" DeviceNonce "|" rest.
    std::string Line(const std::string& rest) const;
    void Send(const std::string& text, const Report& report);

    MainState& m_state;
    const NonceText& m_deviceNonce;
    CommandSender& m_sender;
    TickSource m_tickCount;
};
