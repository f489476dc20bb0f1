#pragma once
// The Windows Sockets error table: each error code the program can meet with
// its standard description, in ascending code order and ending with a
// catch-all record for any other code.

#include <cstdint>
#include <span>

struct WinsockErrorRecord {
    std::int32_t Code;  // -1 in the last record, which matches any code
    char Text[256];     // NUL-terminated description
};

// All 90 records, in table order.
std::span<const WinsockErrorRecord> WinsockErrorTable();

// The description of the first record whose code equals the given code or
// is -1, so every code gets one.
const char* WinsockErrorDescription(int code);
