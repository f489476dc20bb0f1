#pragma once
// A fake datagram socket whose set-up calls and sends all succeed and go
// nowhere; a fake of what a socket receives derives from it and scripts the
// receiving side.

#include <cstdint>
#include <string>

#include "platform/DatagramSocket.h"

class WillingDatagram : public BlockingDatagram {
public:
    bool Open() override { return true; }
    bool Bind(const std::string&, std::uint16_t) override { return true; }
    bool SetBroadcast(bool) override { return true; }
    bool SetReceiveTimeout(unsigned) override { return true; }
    bool SetReceiveBufferSize(int) override { return true; }
    int SendTo(const void*, int length, const std::string&, std::uint16_t) override
    {
        return length;
    }
    int SendToAdapter(const void*, int length, const std::string&, std::uint16_t,
                      unsigned) override
    {
        return length;
    }
};
