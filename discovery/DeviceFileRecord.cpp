// The layout of a device record file record.

#include "discovery/DeviceFileRecord.h"

#include <algorithm>
#include <cstring>

namespace F = DeviceFileField;

void DeviceFileRecord::Clear()
{
    // Zeroing leaves every field empty with its terminator in place.
    bytes_.fill('\0');
}

void DeviceFileRecord::Fill(const DeviceRecord& device)
{
    // Clearing first keeps the Zero field at bytes 243 to 255 all zero in every record that is
    // filled.
    Clear();
    SetText(F::DevName, device.DevName);
    SetText(F::SerialNum, device.SerialNum);
    SetText(F::MacAddr, device.MacAddr);
    SetText(F::DHCP, device.DHCP);
    SetText(F::IPAddr, device.IPAddr);
    SetText(F::CMDPort, device.CMDPort);
    SetText(F::SubnetMask, device.SubnetMask);
    SetText(F::Gateway, device.Gateway);
    SetText(F::FirmWareVer, device.FirmWareVer);
    SetText(F::ProductName, device.ProductName);
    SetText(F::ProductType, device.ProductType);
    SetText(F::VendorName, device.VendorName);
    SetText(F::Encryption, device.Encryption);
    SetText(F::Key, device.Key);
}

std::string DeviceFileRecord::Text(RecordField field) const
{
    const char* start = bytes_.data() + field.offset;
    // The search stops at the field's width. For example, a SerialNum field with all 10 bytes
    // non-zero gives all 10 characters.
    const char* end = std::find(start, start + field.width, '\0');
    return std::string(start, end);
}

std::string DeviceFileRecord::Stored(RecordField field, std::string_view text)
{
    // The text is cut at its first zero byte and then to width minus one. For example, in
    // SerialNum (width 10) "ABCDEFGHIJKL" is stored as "ABCDEFGHI".
    text = text.substr(0, text.find('\0'));
    return std::string(text.substr(0, field.width - 1));
}

void DeviceFileRecord::SetText(RecordField field, std::string_view text)
{
    const std::string stored = Stored(field, text);
    char* start = bytes_.data() + field.offset;
    // The whole field is zeroed, and at most width minus one bytes are copied into it, so the
    // field's last byte is always a terminator.
    std::memset(start, 0, field.width);
    std::memcpy(start, stored.data(), stored.size());
}

bool DeviceFileRecord::Identifies(const DeviceRecord& device) const
{
    // The device's values are compared in their stored form, so a serial number longer than 9
    // characters still matches the cut-down copy in its record.
    return Text(F::SerialNum) == Stored(F::SerialNum, device.SerialNum)
        && Text(F::MacAddr) == Stored(F::MacAddr, device.MacAddr);
}
