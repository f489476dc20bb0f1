// libFuzzer entry for the simulator's parsers of outside input: discovery
// packets (with the Change and ReBoot readers), command datagrams, plain and
// encrypted, carried out on a device, and firmware HEX streams.

#include "CommandProcessor.h"
#include "CommandText.h"
#include "DeviceState.h"
#include "DiscoveryPacket.h"
#include "HexRecord.h"
#include "SettingValues.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string why;

    if (const auto packet = sim::DiscoveryPacket::read(text, why)) {
        sim::DeviceSettings settings;
        (void)packet->isFor(settings);
        if (const auto order = sim::ChangeOrder::read(*packet, why))
            order->applyTo(settings);
        if (const auto identity = sim::PacketIdentity::read(*packet, why))
            (void)identity->matchLevel(settings);
        (void)sim::buildResponse(settings);
    }

    sim::DeviceSettings settings;
    settings.name = "Fuzz";
    sim::DeviceState state(settings, 1);
    sim::CommandProcessor processor(state);
    const sim::Moment now{1000, 1700000000};
    const sim::Bytes bytes(data, data + size);
    const sim::Cipher cipher(settings.key);
    for (const sim::Cipher *key : {static_cast<const sim::Cipher *>(nullptr), &cipher}) {
        const auto decoded = sim::decodeDatagram(bytes, key, why);
        if (!decoded)
            continue;
        if (const auto datagram = sim::CommandDatagram::read(*decoded, why)) {
            // Let the datagram's nonce be the one the device issued, so that
            // the commands themselves are carried out.
            state.issueNonce();
            sim::CommandDatagram accepted = *datagram;
            for (auto &line : accepted.lines)
                line.nonce = sim::hex6(*state.nonce());
            (void)processor.handle(accepted, now);
            (void)processor.handle(*datagram, now);
        }
    }

    sim::HexStream stream;
    stream.feed(text.data(), text.size());
    (void)sim::HexRecord::read(text, why);
    return 0;
}
