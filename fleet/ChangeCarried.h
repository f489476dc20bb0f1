#pragma once
// What a fleet Change carries of the plan's values: all of them, except the
// encryption mode and the key when the device keeps both.  A key crosses the
// segment in clear only in a Change that turns encryption on or changes the
// key (the device takes a new key from nothing else); a rename, a new
// address or a new port leaves the key out, and the device keeps its own.

#include "config/ConfigRules.h"
#include "core/DeviceRecord.h"

// `device` is the device as scanned, with the key its record holds;
// `values` the plan's values for it.  A Change that turns encryption off
// carries no key either.
ConfigValues ChangeCarried(const DeviceRecord& device, const ConfigValues& values);
