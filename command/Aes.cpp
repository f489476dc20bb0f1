// Rijndael with tables built at run time: log and power tables of GF(2^8)
// with generator 3, the S-boxes derived from them, and one 32-bit round table
// per direction that the round functions rotate instead of keeping four.

#include "command/Aes.h"

namespace {

AesState State;  // the one cipher instance, zero until the first AesInit

// The last row of the InvMixColumns matrix, in byte order 0 to 3; rotating the word right by a
// byte gives the row above it, so one constant serves all four rows.
constexpr std::uint8_t InvMixCoefficients[4] = {0x0b, 0x0d, 0x09, 0x0e};

std::uint8_t XTime(std::uint8_t a)
{
    // Multiplies by 2 in GF(2^8): the shift drops bit 7, and the XOR with 0x1b reduces by the AES
    // polynomial, so 0x80 gives 0x1b and 0x57 gives 0xae.
    return static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0x00));
}

std::uint8_t RotateByteLeft(std::uint8_t value, int bits)
{
    return static_cast<std::uint8_t>((value << bits) | (value >> (8 - bits)));
}

std::uint32_t RotateLeft(std::uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

std::uint32_t RotateRight(std::uint32_t value, int bits)
{
    return (value >> bits) | (value << (32 - bits));
}

std::uint8_t ByteOf(std::uint32_t word, int index)
{
    return static_cast<std::uint8_t>(word >> (8 * index));
}

std::uint32_t WordOf(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    return std::uint32_t(b0) | (std::uint32_t(b1) << 8) | (std::uint32_t(b2) << 16)
           | (std::uint32_t(b3) << 24);
}

std::uint32_t LoadWord(const std::uint8_t* bytes)
{
    return WordOf(bytes[0], bytes[1], bytes[2], bytes[3]);
}

void StoreWord(std::uint8_t* bytes, std::uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = ByteOf(word, i);
}

// Product in GF(2^8) through the log and power tables.
std::uint8_t Multiply(std::uint8_t x, std::uint8_t y)
{
    if (x == 0 || y == 0)
        return 0;
    // Logarithms of nonzero bytes lie in 0 to 254, so their sum can reach 508 and is reduced
    // modulo 255, the order of the generator; 3 times 3 adds logs 1 and 1 and reads PowTable[2],
    // which is 5.
    return State.PowTable[(State.LogTable[x] + State.LogTable[y]) % 255];
}

// The dot product of a coefficient word with a column.
std::uint8_t DotProduct(std::uint32_t coefficients, std::uint32_t column)
{
    std::uint8_t sum = 0;
    for (int i = 0; i < 4; ++i)
        sum ^= Multiply(ByteOf(coefficients, i), ByteOf(column, i));
    return sum;
}

// InvMixColumns on one column: output byte 3 first, the coefficient word
// rotated right by one byte before each of bytes 2, 1 and 0.
std::uint32_t InvMixColumn(std::uint32_t column)
{
    std::uint32_t coefficients = WordOf(InvMixCoefficients[0], InvMixCoefficients[1],
                                        InvMixCoefficients[2], InvMixCoefficients[3]);
    std::uint8_t out[4];
    for (int i = 3; i >= 0; --i) {
        out[i] = DotProduct(coefficients, column);
        coefficients = RotateRight(coefficients, 8);
    }
    return WordOf(out[0], out[1], out[2], out[3]);
}

std::uint32_t SubWord(std::uint32_t word)
{
    return WordOf(State.SBox[ByteOf(word, 0)], State.SBox[ByteOf(word, 1)],
                  State.SBox[ByteOf(word, 2)], State.SBox[ByteOf(word, 3)]);
}

// Clears a state array in a way the compiler keeps.
void WipeWords(std::uint32_t* words, int count)
{
    volatile std::uint32_t* target = words;
    for (int i = 0; i < count; ++i)
        target[i] = 0;
}

// One whole block through the rounds: the shared shape of encryption and
// decryption, which differ only in their key schedule and tables.
void TransformBlock(std::uint8_t* block, const std::uint32_t* roundKeys,
                    const std::uint32_t* roundTable, const std::uint8_t* lastRoundBox,
                    const std::uint8_t* shift)
{
    // Two buffers sized for the largest block of eight columns; each round reads a and writes b,
    // then the pointers swap, so the state is never copied.
    std::uint32_t first[8];
    std::uint32_t second[8];
    std::uint32_t* a = first;
    std::uint32_t* b = second;
    const int nb = State.BlockWords;
    int k = 0;

    // The initial AddRoundKey; k then walks the schedule in order, so one block consumes nb *
    // (Rounds + 1) words, 60 for four columns and 14 rounds.
    for (int j = 0; j < nb; ++j)
        a[j] = LoadWord(block + 4 * j) ^ roundKeys[k++];

    for (int round = 1; round < State.Rounds; ++round) {
        for (int j = 0; j < nb; ++j) {
            const int m = 3 * j;
            // One look-up per byte does SubBytes and MixColumns together; rotating the single
            // table by 8, 16 and 24 bits stands in for the other three column tables, and shift
            // names the source column of bytes 1 to 3, which is ShiftRows.
            b[j] = roundKeys[k++] ^ roundTable[ByteOf(a[j], 0)]
                   ^ RotateLeft(roundTable[ByteOf(a[shift[m]], 1)], 8)
                   ^ RotateLeft(roundTable[ByteOf(a[shift[m + 1]], 2)], 16)
                   ^ RotateLeft(roundTable[ByteOf(a[shift[m + 2]], 3)], 24);
        }
        std::uint32_t* swap = a;
        a = b;
        b = swap;
    }

    for (int j = 0; j < nb; ++j) {
        const int m = 3 * j;
        // The last round has no column mixing, so the bare S-box byte goes into each position
        // instead of a table word; the result ends in b, whichever buffer that is after the swaps.
        b[j] = roundKeys[k++] ^ std::uint32_t(lastRoundBox[ByteOf(a[j], 0)])
               ^ RotateLeft(lastRoundBox[ByteOf(a[shift[m]], 1)], 8)
               ^ RotateLeft(lastRoundBox[ByteOf(a[shift[m + 1]], 2)], 16)
               ^ RotateLeft(lastRoundBox[ByteOf(a[shift[m + 2]], 3)], 24);
    }

    for (int j = 0; j < nb; ++j)
        StoreWord(block + 4 * j, b[j]);

    WipeWords(first, 8);
    WipeWords(second, 8);
}

}  // namespace

const AesState& AesCurrentState()
{
    return State;
}

void AesInit(const std::uint8_t key[32])
{
    AesGenerateTables();
    AesExpandKey(4, 8, key);
}

void AesGenerateTables()
{
    State.LogTable[0] = 0;
    // PowTable[i] holds 3 to the power i and LogTable inverts it; the first two powers and the log
    // of 3 are seeded so the loop can build the rest.
    State.PowTable[0] = 1;
    State.LogTable[1] = 0;
    State.PowTable[1] = 3;
    State.LogTable[3] = 1;
    for (int i = 2; i < 256; ++i) {
        const std::uint8_t previous = State.PowTable[i - 1];
        // Multiplying by 3 is x XOR 2x; for example 3 times 3 is 3 XOR 6, which is 5.
        State.PowTable[i] = previous ^ XTime(previous);
        State.LogTable[State.PowTable[i]] = static_cast<std::uint8_t>(i);
    }
    // 3^255 is 1 again; the logarithm of 1 stays 0.
    State.LogTable[1] = 0;

    State.SBox[0] = 0x63;
    State.InvSBox[0x63] = 0;
    for (int i = 1; i < 256; ++i) {
        // The multiplicative inverse of i is 3 to the power 255 minus its log; for i of 1 this
        // reads PowTable[255], which the loop above left at 1.
        const std::uint8_t y = State.PowTable[255 - State.LogTable[i]];
        // The AES affine map: y XOR its rotations by one to four bits XOR 0x63; zero has no
        // inverse and was given 0x63 directly above.
        const std::uint8_t s = y ^ RotateByteLeft(y, 1) ^ RotateByteLeft(y, 2)
                               ^ RotateByteLeft(y, 3) ^ RotateByteLeft(y, 4) ^ 0x63;
        State.SBox[i] = s;
        State.InvSBox[s] = static_cast<std::uint8_t>(i);
    }

    std::uint8_t constant = 1;
    // Successive powers of 2 in GF(2^8): 1, 2, 4 up to 0x80, then 0x1b and 0x36; expanding an
    // eight-word key for a four-word block reads the first seven.
    for (std::uint32_t& roundConstant : State.RoundConstants) {
        roundConstant = constant;
        constant = XTime(constant);
    }

    for (int i = 0; i < 256; ++i) {
        const std::uint8_t s = State.SBox[i];
        // The MixColumns column for an S-box byte in position 0, from the low byte up: 2s, s, s,
        // 3s; the rounds rotate it for the other positions.
        State.ForwardTable[i] = WordOf(XTime(s), s, s, static_cast<std::uint8_t>(XTime(s) ^ s));
        const std::uint8_t r = State.InvSBox[i];
        State.InverseTable[i] = WordOf(Multiply(0x0e, r), Multiply(0x09, r), Multiply(0x0d, r),
                                       Multiply(0x0b, r));
    }
}

std::uint16_t AesExpandKey(int nb, int nk, const std::uint8_t* key)
{
    const auto supported = [](int words) { return words == 4 || words == 6 || words == 8; };
    if (!supported(nb) || !supported(nk))
        return 0xffff;

    State.BlockWords = nb;
    State.KeyWords = nk;
    // The round count follows the larger of block and key length, so 4 and 8 words give 14 rounds.
    State.Rounds = 6 + (nb > nk ? nb : nk);

    const int c1 = 1;
    // ShiftRows offsets for rows 1 to 3 are 1, 2 and 3 columns, or 1, 3 and 4 for an eight-word
    // block; with nb of 4, column 0 takes its row bytes from columns 1, 2 and 3, and inversely
    // from 3, 2 and 1.
    const int c2 = nb < 8 ? 2 : 3;
    const int c3 = nb < 8 ? 3 : 4;
    for (int j = 0; j < nb; ++j) {
        State.ForwardShift[3 * j] = static_cast<std::uint8_t>((j + c1) % nb);
        State.ForwardShift[3 * j + 1] = static_cast<std::uint8_t>((j + c2) % nb);
        State.ForwardShift[3 * j + 2] = static_cast<std::uint8_t>((j + c3) % nb);
        State.InverseShift[3 * j] = static_cast<std::uint8_t>((nb + j - c1) % nb);
        State.InverseShift[3 * j + 1] = static_cast<std::uint8_t>((nb + j - c2) % nb);
        State.InverseShift[3 * j + 2] = static_cast<std::uint8_t>((nb + j - c3) % nb);
    }

    std::uint32_t* enc = State.EncKey;
    const int n = nb * (State.Rounds + 1);
    for (int i = 0; i < nk; ++i)
        enc[i] = LoadWord(key + 4 * i);

    int k = 0;
    for (int j = nk; j < n; j += nk, ++k) {
        // Each group starts with RotWord, SubWord and the next round constant; RotateRight by 8 is
        // RotWord under the little-endian word packing, and the constant lands in byte 0.
        enc[j] = enc[j - nk] ^ SubWord(RotateRight(enc[j - 1], 8)) ^ State.RoundConstants[k];
        if (nk <= 6) {
            for (int i = 1; i < nk && i + j < n; ++i)
                enc[i + j] = enc[i + j - nk] ^ enc[i + j - 1];
        } else {
            // Eight-word keys get an extra SubWord on the fifth word of each group; the i + j < n
            // checks stop at 60 words, so at j of 56 only words 57 to 59 are written.
            for (int i = 1; i < 4 && i + j < n; ++i)
                enc[i + j] = enc[i + j - nk] ^ enc[i + j - 1];
            if (j + 4 < n)
                enc[j + 4] = enc[j + 4 - nk] ^ SubWord(enc[j + 3]);
            for (int i = 5; i < nk && i + j < n; ++i)
                enc[i + j] = enc[i + j - nk] ^ enc[i + j - 1];
        }
    }

    // Round keys in reverse order, with InvMixColumn applied to every one but the first and last,
    // so decryption runs through TransformBlock in the same shape as encryption.
    std::uint32_t* dec = State.DecKey;
    for (int j = 0; j < nb; ++j)
        dec[n - nb + j] = enc[j];
    for (int i = nb; i < n - nb; i += nb)
        for (int j = 0; j < nb; ++j)
            dec[n - nb - i + j] = InvMixColumn(enc[i + j]);
    for (int j = n - nb; j < n; ++j)
        dec[j - n + nb] = enc[j];
    return 0;
}

void AesEncryptBlock(std::uint8_t* block)
{
    TransformBlock(block, State.EncKey, State.ForwardTable, State.SBox, State.ForwardShift);
}

void AesDecryptBlock(std::uint8_t* block)
{
    TransformBlock(block, State.DecKey, State.InverseTable, State.InvSBox, State.InverseShift);
}

void AesEncryptEcb(std::uint8_t* buffer, std::size_t length)
{
    for (std::size_t offset = 0; offset < length; offset += 16)
        AesEncryptBlock(buffer + offset);
}

void AesDecryptEcb(std::uint8_t* buffer, std::size_t length)
{
    for (std::size_t offset = 0; offset < length; offset += 16)
        AesDecryptBlock(buffer + offset);
}
