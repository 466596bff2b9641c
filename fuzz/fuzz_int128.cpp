// The portable 128-bit integer under exact decimals against the compiler's own: every operation on
// any pair of values gives the native result (tests/int128native.h says which and how). Each 17 bytes
// of input make one operand: a shape byte, then the bits it reads.

#include "fuzzsupport.h"
#include "int128.h"
#include "int128native.h"

#include <cstring>
#include <iterator>

using namespace orvane;

namespace {

Int128 operand(const std::uint8_t *p)
{
    std::uint64_t high = 0, low = 0;
    std::memcpy(&high, p + 1, 8);
    std::memcpy(&low, p + 9, 8);
    const Int128 bits = Int128::fromParts(std::int64_t(high), low);
    switch (p[0] % 4) {
    case 0:
        return bits;
    case 1: { // next to an edge, where carries and overflows turn
        const auto &edges = testing::kInt128Edges;
        return edges[low % std::size(edges)] + Int128(std::int8_t(high));
    }
    case 2: { // sign-extended from fewer bits, so that the halves' boundary moves
        const int width = 1 + int(high >> 56) % 127; // the top byte is shifted out anyway
        return (bits << (128 - width)) >> (128 - width);
    }
    default:
        return Int128(std::int8_t(low));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
#ifdef ORVANE_NATIVE_INT128
    for (; size >= 34; data += 34, size -= 34)
        if (const QString mismatch = testing::firstMismatch(operand(data), operand(data + 17)); !mismatch.isEmpty())
            fuzz::fail("the portable 128-bit integer gives the native results", mismatch);
#else
    (void)data;
    (void)size;
#endif
    return 0;
}
