#include "valuedictionary.h"

#include <algorithm>
#include <cstring>

namespace orvane {

std::uint32_t ValueDictionary::add(std::size_t hash, std::uint64_t word)
{
    Q_ASSERT(!m_holdsTexts || m_size == 0);
    const std::uint32_t code = insert(hash);
    if (code != kFull)
        m_words.push_back(word);
    return code;
}

std::uint32_t ValueDictionary::add(std::size_t hash, std::string_view text)
{
    Q_ASSERT(m_holdsTexts || m_size == 0);
    const std::uint32_t code = insert(hash);
    if (code != kFull) {
        m_texts.push_back(keep(text));
        m_holdsTexts = true;
    }
    return code;
}

// Takes the first free slot from the hash's on for the next code (the caller stores its value), or
// kFull when the dictionary is full.
std::uint32_t ValueDictionary::insert(std::size_t hash)
{
    if (m_size == kMaxSize)
        return kFull;
    if (m_slots.empty())
        m_slots.assign(8, kEmpty);
    else if (2 * (m_size + 1) > m_slots.size()) // at most half full
        grow();
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = hash & mask;
    while (m_slots[i] != kEmpty)
        i = (i + 1) & mask;
    m_slots[i] = std::uint16_t(m_size);
    m_last = std::uint32_t(m_size++);
    return m_last;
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
