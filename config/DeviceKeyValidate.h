#pragma once
// The key check: turns a key as an operator typed it into the canonical form
// a Change packet carries, 64 lower-case hexadecimal digits for 32 bytes.
//
// A key is typed either as an even number of hexadecimal digits (at most
// 64), which give the first bytes of the key pair by pair, or as up to 32
// characters that are not all hexadecimal digits, whose codes give the first
// bytes.  The bytes not given are zero.

#include <cstddef>
#include <cstdint>

class Reporter;

// 0 with the 64 digits in output[0..63] (output[64] is not written), or
// 0xFFFF after reporting why the key is refused; output is then untouched.
// capacity is the number of characters the caller allows in output, and
// must be at least 64.
std::uint16_t DeviceKeyValidate(Reporter& reporter, const char* key, std::size_t length,
                                char* output, std::size_t capacity);
