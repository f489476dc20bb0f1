// The DefaultDeviceKey setting, read from the deployment's key file.

#include "core/DefaultDeviceKey.h"

#include "core/Reporter.h"
#include "core/DefaultKeyFile.h"

namespace {

// Prefix placed before every report this file makes.
constexpr const char* Tag = "<DefaultDeviceKey()> ";

struct FaultReport {
    const char* text;
    const char* caption;
};

// Malformed falls through to the digits message. None also lands there, but DefaultDeviceKey
// returns before asking for a report when Read succeeds.
FaultReport ReportOf(DefaultKeyFile::Fault fault)
{
    using Fault = DefaultKeyFile::Fault;
    switch (fault) {
    case Fault::Missing:
        return {"Default Device Key File OVDsDefault.Key Missing!", "DEFAULT DEVICE KEY MISSING!"};
    case Fault::Unreadable:
        return {"Default Device Key File OVDsDefault.Key Unreadable!",
                "DEFAULT DEVICE KEY UNREADABLE!"};
    case Fault::NotRegular:
        return {"Default Device Key File OVDsDefault.Key Is Not A Regular File!",
                "DEFAULT DEVICE KEY INVALID!"};
    case Fault::TooOpen:
        return {"Default Device Key File OVDsDefault.Key Must Be Readable By Its Owner Only "
                "(Mode 0600)!",
                "DEFAULT DEVICE KEY NOT PROTECTED!"};
    case Fault::Malformed:
    case Fault::None:
        break;
    }
    return {"Default Device Key Must Be 64 Hexadecimal Digits!", "DEFAULT DEVICE KEY INVALID!"};
}

}  // namespace

std::uint16_t DefaultDeviceKey(Reporter& reporter, Dialog* owner, std::string& key)
{
    // On any fault, Read leaves key as the caller passed it. Only the fault kind travels on, so
    // the report texts never contain key material.
    const DefaultKeyFile::Fault fault = DefaultKeyFile::Read(key);
    if (fault == DefaultKeyFile::Fault::None)
        return 0;
    const FaultReport report = ReportOf(fault);
    // The status line is written first, so it is logged even while the error box waits for the
    // operator.
    reporter.SetStatusText(Tag, report.text);
    // A null owner sends the box to the main window.
    if (owner)
        reporter.ShowDialogError(owner, Tag, report.text, report.caption, Mb::Ok | Mb::IconError);
    else
        reporter.ShowError(Tag, report.text, report.caption);
    // 0xFFFF tells the caller that no key is usable.
    return 0xFFFF;
}
