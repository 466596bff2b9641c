#pragma once

#include "chunkedarray.h" // CodeArray

#include <QHashFunctions>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace orvane {

// Whether two texts hold the same bytes. Inline for the short texts a load compares once per cell
// (codes, flags, dates, amounts), where a call to memcmp costs more than the bytes do.
inline bool sameBytes(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size();
    if (n != b.size())
        return false;
    if (n > 16)
        return std::memcmp(a.data(), b.data(), n) == 0;
    if (n >= 8) { // the first eight bytes and the last eight, overlapping when fewer than sixteen
        std::uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, a.data(), 8);
        std::memcpy(&b0, b.data(), 8);
        std::memcpy(&a1, a.data() + n - 8, 8);
        std::memcpy(&b1, b.data() + n - 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The distinct values of one column, each held once and known by a code, so that a column whose
// rows repeat a few values (flags, currencies, zero amounts) costs a small code per row rather than
// a value. It holds either 64-bit words (integers, four-decimal units, date-time milliseconds,
// decimal units, a double's bits) or UTF-8 texts, never both. Codes run from 0 in the order the
// values came; a value is never removed, only all of them at once.
class ValueDictionary
{
public:
    static constexpr std::size_t kMaxSize = CodeArray::kMaxCode; // codes 0 to 65,534

    std::size_t size() const { return m_size; }
    std::uint64_t word(std::uint32_t code) const { return m_words[code]; }
    // Valid as long as the dictionary holds values: the bytes never move.
    std::string_view text(std::uint32_t code) const { return m_texts[code]; }

    // What codeOf answers for a new value when the dictionary is full.
    static constexpr std::uint32_t kFull = 0xFFFFFFFF;

    // The value's code, the value added if it is new; kFull when it is new and the dictionary full.
    // Inline up to a value already held, what nearly every call finds. A plain number rather than an
    // optional: the optional's two parts went through memory once per loaded cell.
    std::uint32_t codeOf(std::uint64_t word)
    {
        // Neighbouring rows often hold the same value: that costs no hashing.
        if (m_size != 0 && m_words[m_last] == word)
            return m_last;
        const std::size_t hash = hashOf(word);
        if (const std::uint32_t code = held(hash, [&](std::uint32_t c) { return m_words[c] == word; }); code != kNone)
            return code;
        return add(hash, word);
    }
    std::uint32_t codeOf(std::string_view text)
    {
        if (m_size != 0 && sameBytes(m_texts[m_last], text))
            return m_last;
        const std::size_t hash = hashOf(text);
        if (const std::uint32_t code = held(hash, [&](std::uint32_t c) { return sameBytes(m_texts[c], text); });
            code != kNone)
            return code;
        return add(hash, text);
    }

    void clear();
    void shrinkToFit();

private:
    static constexpr std::uint16_t kEmpty = 0xFFFF; // a free slot

    static std::size_t hashOf(std::uint64_t word) { return qHash(quint64(word)); }
    // Inline and eight bytes a step: the texts hashed here are a column's short codes and names, once
    // per loaded cell, where a general-purpose hash's call and set-up cost more than the bytes. Every
    // byte counts, so texts that differ only at their end part as well as any.
    static std::size_t hashOf(std::string_view text)
    {
        constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15;
        const char *p = text.data();
        std::size_t left = text.size();
        std::uint64_t h = std::uint64_t(left) * kOdd;
        for (; left >= 8; p += 8, left -= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            h = (h ^ word) * kOdd;
            h ^= h >> 29;
        }
        if (left != 0) {
            std::uint64_t word = 0;
            for (std::size_t i = 0; i < left; ++i)
                word |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
            h = (h ^ word) * kOdd;
        }
        // The slot is taken from the low bits: fold the high ones in.
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCD;
        h ^= h >> 33;
        return std::size_t(h);
    }
    static constexpr std::uint32_t kNone = 0xFFFFFFFE;
    // The code of the value held that `equal` accepts; kNone when there is none.
    template <typename Equal>
    std::uint32_t held(std::size_t hash, Equal &&equal)
    {
        if (m_slots.empty())
            return kNone;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const std::uint16_t c = m_slots[i];
            if (c == kEmpty)
                return kNone;
            if (equal(c)) {
                m_last = c;
                return c;
            }
        }
    }
    // A value not held yet: its new code, or kFull when the dictionary is full.
    std::uint32_t add(std::size_t hash, std::uint64_t word);
    std::uint32_t add(std::size_t hash, std::string_view text);
    std::uint32_t insert(std::size_t hash);
    void grow();
    std::string_view keep(std::string_view text);
    std::size_t hashAt(std::uint32_t code) const;

    std::size_t m_size = 0;
    std::uint32_t m_last = 0;
    std::vector<std::uint64_t> m_words;
    std::vector<std::string_view> m_texts; // into m_bytes
    // The texts' bytes in chunks that are never resized, so that a view stays put as values come.
    std::vector<std::unique_ptr<char[]>> m_bytes;
    std::size_t m_chunkUsed = 0, m_chunkSize = 0;
    bool m_holdsTexts = false;
    // Open addressing, at most half full: each slot the code of a value or kEmpty.
    std::vector<std::uint16_t> m_slots;
};

} // namespace orvane
