#pragma once
// AES-256 block cipher of the command channel: a table-driven Rijndael whose
// tables are computed at run time, with one process-wide state.  The
// transport sets a key up before every encrypted send; replies are decrypted
// with whatever key was set up last.

#include <cstddef>
#include <cstdint>

// The whole cipher state.  It is sized for the largest Rijndael parameters
// (block and key of up to eight words) although the program only uses a
// four-word block and an eight-word key.  Every entry is zero until the first
// AesInit, and with a block of zero words a block passes through unchanged.
struct AesState {
    std::uint8_t PowTable[256];
    std::uint8_t LogTable[256];
    std::uint8_t SBox[256];
    std::uint8_t InvSBox[256];
    std::uint32_t RoundConstants[30];
    std::uint32_t ForwardTable[256];
    std::uint32_t InverseTable[256];
    std::int32_t BlockWords;   // Nb
    std::int32_t KeyWords;     // Nk
    std::int32_t Rounds;       // Nr
    std::uint8_t ForwardShift[24];
    std::uint8_t InverseShift[24];
    std::uint32_t EncKey[120];
    std::uint32_t DecKey[120];
};

// Read access to the single instance, for inspection.
const AesState& AesCurrentState();

// Regenerates the tables and expands a 32-byte key (four-word block,
// eight-word key).
void AesInit(const std::uint8_t key[32]);

// Fills PowTable, LogTable, SBox, InvSBox, RoundConstants, ForwardTable and
// InverseTable.
void AesGenerateTables();

// Expands a key of 4 * nk bytes for a block of nb words; nb and nk are 4, 6
// or 8.  Returns 0, or 0xffff without touching the state when a length is
// not one of those.
std::uint16_t AesExpandKey(int nb, int nk, const std::uint8_t* key);

// Transform one block of 4 * Nb bytes in place.
void AesEncryptBlock(std::uint8_t* block);
void AesDecryptBlock(std::uint8_t* block);

// Run the block routine at offsets 0, 16, 32, ... while the offset is below
// length.  The buffer must extend to the next multiple of 16.
void AesEncryptEcb(std::uint8_t* buffer, std::size_t length);
void AesDecryptEcb(std::uint8_t* buffer, std::size_t length);
