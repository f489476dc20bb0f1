#pragma once
// One 256-byte record of the device record file: a device's identity, what
// discovery reported when it was first recorded, and its encryption mode and
// key.  Every field is zero-terminated text in a fixed place; a field holds
// at most its width minus one characters.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/DeviceRecord.h"

// Where a field lies in the record.
struct RecordField {
    std::size_t offset;
    std::size_t width;
};

namespace DeviceFileField {
inline constexpr RecordField DevName{0, 21};
inline constexpr RecordField SerialNum{21, 10};
inline constexpr RecordField MacAddr{31, 18};
inline constexpr RecordField DHCP{49, 9};
inline constexpr RecordField IPAddr{58, 16};
inline constexpr RecordField CMDPort{74, 6};
inline constexpr RecordField SubnetMask{80, 16};
inline constexpr RecordField Gateway{96, 16};
inline constexpr RecordField FirmWareVer{112, 11};
inline constexpr RecordField ProductName{123, 17};
inline constexpr RecordField ProductType{140, 17};
inline constexpr RecordField VendorName{157, 17};
inline constexpr RecordField Encryption{174, 4};
inline constexpr RecordField Key{178, 65};
inline constexpr RecordField Zero{243, 13};
}  // namespace DeviceFileField

class DeviceFileRecord {
public:
    static constexpr std::size_t Size = 256;

    // All 256 bytes zero.
    void Clear();
    // Clears the record, then stores the device's fourteen fields.
    void Fill(const DeviceRecord& device);

    // A field's text, up to its terminator (or its whole width when a record
    // read from the file has none).
    std::string Text(RecordField field) const;
    // Stores a text with its terminator, zeroing the rest of the field.
    void SetText(RecordField field, std::string_view text);
    // The form a text takes once stored: up to its first zero byte and at
    // most width minus one characters.
    static std::string Stored(RecordField field, std::string_view text);

    // True when the record's serial number and MAC address are the device's,
    // as they would read once stored.
    bool Identifies(const DeviceRecord& device) const;

    std::string Key() const { return Text(DeviceFileField::Key); }
    void SetKey(std::string_view key) { SetText(DeviceFileField::Key, key); }
    std::string Encryption() const { return Text(DeviceFileField::Encryption); }
    void SetEncryption(std::string_view mode) { SetText(DeviceFileField::Encryption, mode); }

    char* Data() { return bytes_.data(); }
    const char* Data() const { return bytes_.data(); }

private:
    std::array<char, Size> bytes_{};
};
