#include "valuedictionary.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>

namespace orvane {

namespace {
std::size_t hashOf(std::uint64_t word) { return qHash(quint64(word)); }

// Inline and eight bytes a step: the texts hashed here are a column's short codes and names, once per
// loaded cell, where a general-purpose hash's call and set-up cost more than the bytes. Every byte
// counts, so texts that differ only at their end part as well as any.
std::size_t hashOf(std::string_view text)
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
} // namespace

std::optional<std::uint32_t> ValueDictionary::find(std::uint64_t word)
{
    Q_ASSERT(!m_holdsTexts || m_size == 0);
    const auto code = probe(hashOf(word), [&](std::uint32_t c) { return m_words[c] == word; });
    if (code && *code == m_size) {
        m_words.push_back(word);
        ++m_size;
    }
    return code;
}

std::optional<std::uint32_t> ValueDictionary::find(std::string_view text)
{
    Q_ASSERT(m_holdsTexts || m_size == 0);
    const auto code = probe(hashOf(text), [&](std::uint32_t c) { return sameBytes(m_texts[c], text); });
    if (code && *code == m_size) {
        m_texts.push_back(keep(text));
        m_holdsTexts = true;
        ++m_size;
    }
    return code;
}

// The code of the value `equal` accepts, m_size (its slot taken) when there is none yet, or nullopt
// when there is none and no room for it.
template <typename Equal>
std::optional<std::uint32_t> ValueDictionary::probe(std::size_t hash, Equal &&equal)
{
    if (m_slots.empty())
        m_slots.assign(8, kEmpty);
    for (;;) {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const std::uint16_t c = m_slots[i];
            if (c == kEmpty) {
                if (m_size == kMaxSize)
                    return std::nullopt;
                if (2 * (m_size + 1) > m_slots.size())
                    break; // grow first, then look again
                m_slots[i] = std::uint16_t(m_size);
                m_last = std::uint32_t(m_size);
                return m_last;
            }
            if (equal(c)) {
                m_last = c;
                return m_last;
            }
        }
        grow();
    }
}

std::size_t ValueDictionary::hashAt(std::uint32_t code) const
{
    return m_holdsTexts ? hashOf(m_texts[code]) : hashOf(m_words[code]);
}

std::string_view ValueDictionary::keep(std::string_view text)
{
    if (text.empty())
        return {};
    if (m_chunkUsed + text.size() > m_chunkSize) {
        // Chunks double from 256 bytes to 64 KB: a column of two flags costs a few hundred bytes.
        m_chunkSize = std::max(std::min<std::size_t>(std::max<std::size_t>(m_chunkSize * 2, 256), 65536), text.size());
        m_bytes.push_back(std::make_unique_for_overwrite<char[]>(m_chunkSize));
        m_chunkUsed = 0;
    }
    char *at = m_bytes.back().get() + m_chunkUsed;
    std::memcpy(at, text.data(), text.size());
    m_chunkUsed += text.size();
    return {at, text.size()};
}

void ValueDictionary::grow()
{
    m_slots.assign(m_slots.size() * 2, kEmpty);
    const std::size_t mask = m_slots.size() - 1;
    for (std::uint32_t code = 0; code < m_size; ++code) {
        std::size_t i = hashAt(code) & mask;
        while (m_slots[i] != kEmpty)
            i = (i + 1) & mask;
        m_slots[i] = std::uint16_t(code);
    }
}

void ValueDictionary::clear()
{
    m_size = 0;
    m_last = 0;
    // Released, not kept for reuse: a column cleared for a refresh may well come back plain.
    std::vector<std::uint64_t>().swap(m_words);
    std::vector<std::string_view>().swap(m_texts);
    std::vector<std::unique_ptr<char[]>>().swap(m_bytes);
    m_chunkUsed = m_chunkSize = 0;
    m_holdsTexts = false;
    std::vector<std::uint16_t>().swap(m_slots);
}

void ValueDictionary::shrinkToFit()
{
    m_words.shrink_to_fit();
    m_texts.shrink_to_fit();
}

} // namespace orvane
