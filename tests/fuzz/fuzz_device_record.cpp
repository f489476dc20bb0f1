// Fuzz target: a record of the device record file as the file may hold it,
// damaged or not.  Every field is read, the record is matched against a
// device, and its key and mode are rewritten, as a lookup and a key change do.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "discovery/DeviceFileRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DeviceFileRecord record;
    std::memcpy(record.Data(), data, size < DeviceFileRecord::Size ? size : DeviceFileRecord::Size);

    const RecordField fields[] = {
        DeviceFileField::DevName,     DeviceFileField::SerialNum,  DeviceFileField::MacAddr,
        DeviceFileField::DHCP,        DeviceFileField::IPAddr,     DeviceFileField::CMDPort,
        DeviceFileField::SubnetMask,  DeviceFileField::Gateway,    DeviceFileField::FirmWareVer,
        DeviceFileField::ProductName, DeviceFileField::ProductType, DeviceFileField::VendorName,
        DeviceFileField::Encryption,  DeviceFileField::Key,        DeviceFileField::Zero,
    };
    DeviceRecord device;
    for (const RecordField& field : fields) {
        const std::string text = record.Text(field);
        if (text.size() > field.width)
            __builtin_trap();
    }
    device.SerialNum = record.Text(DeviceFileField::SerialNum);
    device.MacAddr = record.Text(DeviceFileField::MacAddr);
    (void)record.Identifies(device);

    // The rest of the input, as a key and a mode typed or configured.
    const std::string rest = size > DeviceFileRecord::Size
                                 ? std::string(reinterpret_cast<const char*>(data) + DeviceFileRecord::Size,
                                               size - DeviceFileRecord::Size)
                                 : std::string();
    record.SetKey(rest);
    record.SetEncryption(rest);
    if (record.Key().size() > 64 || record.Encryption().size() > 3)
        __builtin_trap();
    return 0;
}
