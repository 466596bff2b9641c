/*
 * Provides the storage under the column arrays: raw memory, blocks that own it, and the less
 * frequent operations of the code, null flag and text stores. ChunkedArray asks roomForNext for
 * space only when its cursor runs out, and CodeArray sits on two such arrays. TextStore manages
 * its own blocks, because its values differ in length, and finds each text by where the one before
 * it ends. Growing or trimming a block moves its bytes, so pointers and views into it do not
 * outlive such a call.
 */
#include "chunkedarray.h"

#include <algorithm>
#include <new>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace orvane {

namespace {
constexpr auto kHugePageAlignment = std::align_val_t(Block::kFullBytes);
} // namespace

void *allocateLarge(std::size_t bytes)
{
    // The same comparison stands in freeLarge, and both must change together: the size alone tells
    // which release fits.
    if (bytes < Block::kFullBytes)
        return ::operator new(bytes);
    void *p = ::operator new(bytes, kHugePageAlignment);
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE); // advice only: without huge pages it simply takes more faults
#endif
    return p;
}

void freeLarge(void *p, std::size_t bytes) noexcept
{
    // An aligned allocation must go back through the aligned release (Windows keeps them apart).
    if (bytes < Block::kFullBytes)
        ::operator delete(p);
    else
        ::operator delete(p, kHugePageAlignment);
}

namespace {
char *allocate(std::size_t bytes) { return static_cast<char *>(allocateLarge(bytes)); }
} // namespace

Block::Block(std::size_t bytes) : m_data(allocate(bytes)), m_capacity(bytes) {}

// A moved-from block holds null and capacity 0, so this ends in an ordinary delete of null, which
// does nothing.
Block::~Block() { freeLarge(m_data, m_capacity); }

Block &Block::operator=(Block &&other) noexcept
{
    if (this != &other) {
        freeLarge(m_data, m_capacity);
        m_data = std::exchange(other.m_data, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

void Block::resize(std::size_t capacity, std::size_t used)
{
    // Allocated before anything is released: if this throws, the block still holds its old bytes
    // and capacity.
    char *data = allocate(capacity);
    if (used)
        std::memcpy(data, m_data, std::min(used, capacity));
    freeLarge(m_data, m_capacity);
    m_data = data;
    m_capacity = capacity;
}

const Block &roomForNext(std::vector<Block> &blocks, std::size_t used, std::size_t valueBytes)
{
    // Every block but the last is full: no bytes used means the last one is full too (or there is none).
    if (used == 0)
        blocks.emplace_back(blocks.empty() ? 4096 : Block::kFullBytes);
    Block &last = blocks.back();
    // Doubling is enough for one value. With 8-byte values the first 4096 bytes hold 512; the
    // 513th finds used at 4096 and grows the block to 8192. Past 2 MB the caller's used count
    // wraps to 0 and a new block starts instead.
    if (used + valueBytes > last.capacity())
        last.resize(std::min(Block::kFullBytes, last.capacity() * 2), used);
    return last;
}

void CodeArray::set(std::size_t i, std::uint32_t code)
{
    // Widening comes before the write, so that slot i already exists in the wide array. Codes must
    // not exceed kMaxCode, since the cast would cut them.
    if (code > 255 && !m_wide)
        widen();
    if (m_wide)
        m_wideCodes[i] = std::uint16_t(code);
    else
        m_narrowCodes[i] = std::uint8_t(code);
}

void CodeArray::erase(std::size_t i)
{
    if (m_wide)
        m_wideCodes.erase(i);
    else
        m_narrowCodes.erase(i);
}

void CodeArray::clear()
{
    m_narrowCodes.clear();
    m_wideCodes.clear();
    // Only clear() goes back to one byte per code; overwriting or erasing the last wide code does
    // not.
    m_wide = false;
}

void CodeArray::shrinkToFit()
{
    m_narrowCodes.shrinkToFit();
    m_wideCodes.shrinkToFit();
}

void CodeArray::widen()
{
    for (std::size_t i = 0; i < m_narrowCodes.size(); ++i)
        m_wideCodes.push_back(m_narrowCodes[i]);
    m_narrowCodes.clear();
    m_wide = true;
}

void NullFlags::setNull(std::size_t row)
{
    // Row 130 is bit 2 of word 2. Words added on the way are zero, so the rows they cover stay not
    // null.
    const std::size_t word = row >> 6;
    if (word >= m_words.size())
        m_words.resize(word + 1);
    m_words[word] |= std::uint64_t(1) << (row & 63);
}

void NullFlags::erase(std::size_t row)
{
    const std::size_t first = row >> 6;
    if (first >= m_words.size())
        return;
    // In the row's word the bits below it stay and those above move down; each later word's lowest
    // bit moves into the top of the word before it.
    const std::uint64_t below = (std::uint64_t(1) << (row & 63)) - 1;
    std::uint64_t &w = m_words[first];
    // For row 70, bit 6 of word 1, below covers bits 0 to 5. Bit 7 moves into bit 6, and the old
    // bit 6 lands on bit 5, where the mask drops it. The top bit is left 0 for the next word's
    // lowest bit.
    w = (w & below) | ((w >> 1) & ~below);
    for (std::size_t i = first + 1; i < m_words.size(); ++i) {
        m_words[i - 1] |= m_words[i] << 63;
        m_words[i] >>= 1;
    }
}

// The swap gives the memory back, which vector::clear() would not.
void NullFlags::clear() { std::vector<std::uint64_t>().swap(m_words); }

void NullFlags::shrinkToFit()
{
    // Trailing zero words can go because test() reads rows past the end as not null.
    while (!m_words.empty() && m_words.back() == 0)
        m_words.pop_back();
    m_words.shrink_to_fit();
}

std::uint64_t TextStore::beginOf(std::size_t row) const
{
    if (row == 0)
        return 0;
    const std::uint64_t previous = m_ends[row - 1], current = m_ends[row];
    // Texts lie in a block without gaps, so a text begins where the previous one ends, or at 0
    // when that one is in another block. With "ab" and "cde" the ends are 2 and 5, and row 1
    // begins at 2.
    return blockOf(previous) == blockOf(current) ? offsetOf(previous) : 0;
}

std::string_view TextStore::at(std::size_t row) const
{
    const std::uint64_t end = m_ends[row];
    const std::uint64_t begin = beginOf(row);
    return {m_blocks[blockOf(end)].data() + begin, std::size_t(offsetOf(end) - begin)};
}

// The text must not point into this store: growing the block frees the old bytes before the copy.
void TextStore::append(std::string_view text)
{
    // An empty last block is used again whatever the length of the text. A text over 2 MB gets a
    // block of its own size, as none may be split.
    if (m_blocks.empty() || (m_used.back() > 0 && m_used.back() + text.size() > Block::kFullBytes)) {
        m_blocks.emplace_back(m_blocks.empty() ? std::max<std::size_t>(4096, text.size())
                                               : std::max(Block::kFullBytes, text.size()));
        m_used.push_back(0);
    }
    Block &block = m_blocks.back();
    std::uint64_t &used = m_used.back();
    if (used + text.size() > block.capacity())
        block.resize(std::max<std::size_t>(std::min(Block::kFullBytes, block.capacity() * 2), used + text.size()),
                     used);
    if (!text.empty()) // an empty view may hold no pointer at all
        std::memcpy(block.data() + used, text.data(), text.size());
    used += text.size();
    m_ends.push_back((std::uint64_t(m_blocks.size() - 1) << kOffsetBits) | used);
}

// Keeps the block free of gaps by moving its tail and correcting the ends. Replacing "ab" by
// "wxyz" before "cde" takes used from 5 to 7, moves "cde" from 2 to 4 and turns the ends 2, 5 into
// 4, 7. As with append, the text must come from outside the store.
void TextStore::replace(std::size_t row, std::string_view text)
{
    const std::uint64_t end = m_ends[row];
    const std::size_t b = blockOf(end);
    const std::uint64_t begin = beginOf(row), oldEnd = offsetOf(end);
    Block &block = m_blocks[b];
    std::uint64_t &used = m_used[b];
    const std::uint64_t newUsed = used - (oldEnd - begin) + text.size();
    if (newUsed > block.capacity())
        block.resize(newUsed, used);
    // The tail moves first, or a longer text would overwrite it; the two ranges may overlap, hence
    // memmove.
    if (used > oldEnd)
        std::memmove(block.data() + begin + text.size(), block.data() + oldEnd, used - oldEnd);
    if (!text.empty())
        std::memcpy(block.data() + begin, text.data(), text.size());
    const auto delta = std::int64_t(text.size()) - std::int64_t(oldEnd - begin);
    used = newUsed;
    // Rows of one block are consecutive, so the loop stops at the first end in another block. The
    // delta changes only the offset bits.
    for (std::size_t r = row; r < m_ends.size() && blockOf(m_ends[r]) == b; ++r)
        m_ends[r] = std::uint64_t(std::int64_t(m_ends[r]) + delta);
}

void TextStore::erase(std::size_t row)
{
    replace(row, {});
    m_ends.erase(row); // the next row now begins where the removed one did
}

void TextStore::clear()
{
    m_blocks.clear();
    m_used.clear();
    m_ends.clear();
}

void TextStore::shrinkToFit()
{
    m_ends.shrinkToFit();
    // Only the last block is trimmed, and it keeps at least one byte. A later append grows it
    // again.
    if (!m_blocks.empty() && m_used.back() < m_blocks.back().capacity())
        m_blocks.back().resize(std::max<std::uint64_t>(m_used.back(), 1), m_used.back());
}

} // namespace orvane
