#pragma once

#include "chunkedarray.h" // CodeArray

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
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

    // The value's code, the value added if it is new; nullopt when it is new and the dictionary full.
    std::optional<std::uint32_t> codeOf(std::uint64_t word)
    {
        // Neighbouring rows often hold the same value: that costs no hashing.
        if (m_size != 0 && m_words[m_last] == word)
            return m_last;
        return find(word);
    }
    std::optional<std::uint32_t> codeOf(std::string_view text)
    {
        if (m_size != 0 && sameBytes(m_texts[m_last], text))
            return m_last;
        return find(text);
    }

    void clear();
    void shrinkToFit();

private:
    static constexpr std::uint16_t kEmpty = 0xFFFF; // a free slot

    std::optional<std::uint32_t> find(std::uint64_t word);
    std::optional<std::uint32_t> find(std::string_view text);
    template <typename Equal>
    std::optional<std::uint32_t> probe(std::size_t hash, Equal &&equal);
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
