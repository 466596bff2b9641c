#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvane {

// Memory for large arrays, in huge pages where the system offers them; small ones come from the
// ordinary heap. Released with the size it was allocated with, which decides how it was aligned.
void *allocateLarge(std::size_t bytes);
void freeLarge(void *p, std::size_t bytes) noexcept;

// For a std::vector that is read at random all over, such as an index: huge pages spare it most of
// the address-translation misses a million-row lookup otherwise pays.
template <typename T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U> &) noexcept
    {
    }
    T *allocate(std::size_t n) { return static_cast<T *>(allocateLarge(n * sizeof(T))); }
    void deallocate(T *p, std::size_t n) noexcept { freeLarge(p, n * sizeof(T)); }
    friend bool operator==(const LargeAllocator &, const LargeAllocator &) { return true; }
};

// One block of a chunked store. Full-size blocks are 2 MB, aligned so that the kernel can back
// them with huge pages: filling a million-row table then takes hundreds of page faults, not
// hundreds of thousands. A store's first block starts small and doubles, so that a table of a
// few rows costs a few kilobytes.
class Block
{
public:
    static constexpr std::size_t kFullBytes = std::size_t(2) << 20;

    Block() = default;
    explicit Block(std::size_t bytes);
    ~Block();
    Block(Block &&other) noexcept : m_data(other.m_data), m_capacity(other.m_capacity)
    {
        other.m_data = nullptr;
        other.m_capacity = 0;
    }
    Block &operator=(Block &&other) noexcept;
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;

    char *data() const { return m_data; }
    std::size_t capacity() const { return m_capacity; }
    // Moves the first `used` bytes into a block of the new capacity.
    void resize(std::size_t capacity, std::size_t used);

private:
    char *m_data = nullptr;
    std::size_t m_capacity = 0;
};

// The block that the next value of a chunked array goes into, `used` bytes of it already taken: the
// last block, grown, or a new one when the last is full. Out of line, so that the appends that do not
// need it stay small enough to inline.
const Block &roomForNext(std::vector<Block> &blocks, std::size_t used, std::size_t valueBytes);

// A growable array of trivially copyable values in blocks: appending a million values never
// copies the ones already there. Random access costs a shift and a mask.
template <typename T>
class ChunkedArray
{
    static_assert(std::is_trivially_copyable_v<T>);
    static constexpr std::size_t kPerBlock = Block::kFullBytes / sizeof(T);
    static_assert((kPerBlock & (kPerBlock - 1)) == 0);
    static constexpr std::size_t kShift = std::size_t(std::countr_zero(kPerBlock));
    static constexpr std::size_t kMask = kPerBlock - 1;

public:
    ChunkedArray() = default;
    // The cursor points into the blocks, which move with the array: the one left behind starts over.
    ChunkedArray(ChunkedArray &&other) noexcept
        : m_blocks(std::move(other.m_blocks)), m_size(std::exchange(other.m_size, 0)),
          m_next(std::exchange(other.m_next, nullptr)), m_end(std::exchange(other.m_end, nullptr))
    {
        other.m_blocks.clear();
    }
    ChunkedArray &operator=(ChunkedArray &&other) noexcept
    {
        if (this != &other) {
            m_blocks = std::move(other.m_blocks);
            other.m_blocks.clear();
            m_size = std::exchange(other.m_size, 0);
            m_next = std::exchange(other.m_next, nullptr);
            m_end = std::exchange(other.m_end, nullptr);
        }
        return *this;
    }

    std::size_t size() const { return m_size; }
    T &operator[](std::size_t i) { return slot(m_blocks[i >> kShift], i & kMask); }
    const T &operator[](std::size_t i) const { return slot(m_blocks[i >> kShift], i & kMask); }

    // Once per loaded cell: a store and a compare while the last block has room.
    void push_back(T value)
    {
        if (m_next == m_end)
            makeRoom();
        *m_next++ = value;
        ++m_size;
    }

    // Rare: the values after pos move down by one.
    void erase(std::size_t pos)
    {
        for (std::size_t i = pos; i + 1 < m_size; ++i)
            (*this)[i] = (*this)[i + 1];
        --m_size;
        if ((m_size & kMask) == 0 && m_blocks.size() > (m_size >> kShift))
            m_blocks.pop_back();
        m_next = m_end = nullptr;
    }

    void clear()
    {
        m_blocks.clear();
        m_size = 0;
        m_next = m_end = nullptr;
    }

    void shrinkToFit()
    {
        m_blocks.shrink_to_fit();
        const std::size_t used = (m_size & kMask) * sizeof(T);
        if (used != 0 && used != m_blocks.back().capacity())
            m_blocks.back().resize(used, used);
        m_next = m_end = nullptr;
    }

private:
    static T &slot(const Block &b, std::size_t i) { return reinterpret_cast<T *>(b.data())[i]; }

    void makeRoom()
    {
        const Block &last = roomForNext(m_blocks, (m_size & kMask) * sizeof(T), sizeof(T));
        m_next = &slot(last, m_size & kMask);
        m_end = &slot(last, 0) + last.capacity() / sizeof(T);
    }

    std::vector<Block> m_blocks;
    std::size_t m_size = 0;
    // Where the next value goes and the end of its block's room; both null when the next push_back
    // must look at the blocks first.
    T *m_next = nullptr;
    T *m_end = nullptr;
};

// A small code per row: one byte each while every code is below 256, two bytes up to 65,535. The
// first wider code widens the whole array once.
class CodeArray
{
public:
    static constexpr std::uint32_t kMaxCode = 65535;

    std::size_t size() const { return m_wide ? m_wideCodes.size() : m_narrowCodes.size(); }
    bool isWide() const { return m_wide; }
    std::uint32_t operator[](std::size_t i) const { return m_wide ? m_wideCodes[i] : m_narrowCodes[i]; }

    void push_back(std::uint32_t code)
    {
        if (code > 255 && !m_wide)
            widen();
        if (m_wide)
            m_wideCodes.push_back(std::uint16_t(code));
        else
            m_narrowCodes.push_back(std::uint8_t(code));
    }
    void set(std::size_t i, std::uint32_t code);
    void erase(std::size_t i);
    void clear();
    void shrinkToFit();

private:
    void widen();

    bool m_wide = false;
    ChunkedArray<std::uint8_t> m_narrowCodes;
    ChunkedArray<std::uint16_t> m_wideCodes;
};

// Which rows of a column are null, a bit each, held only from the first null on: most columns
// never see one, and their appends then cost nothing here. Rows past the bits held are not null.
class NullFlags
{
public:
    bool test(std::size_t row) const
    {
        const std::size_t word = row >> 6;
        return word < m_words.size() && ((m_words[word] >> (row & 63)) & 1) != 0;
    }
    void set(std::size_t row, bool isNull)
    {
        if (isNull)
            setNull(row);
        else if ((row >> 6) < m_words.size())
            m_words[row >> 6] &= ~(std::uint64_t(1) << (row & 63));
    }
    // The row's flag goes; those of the rows after it move down by one.
    void erase(std::size_t row);
    void clear();
    void shrinkToFit();

private:
    void setNull(std::size_t row);

    std::vector<std::uint64_t> m_words;
};

// Texts one after another in blocks, none split across two, so each reads as one string_view.
// Appending is the hot path; replacing or removing one text (a user's edit) moves only the rest of
// its block.
class TextStore
{
public:
    std::size_t size() const { return m_ends.size(); }
    std::string_view at(std::size_t row) const;
    void append(std::string_view text);
    void replace(std::size_t row, std::string_view text);
    void erase(std::size_t row);
    void clear();
    void shrinkToFit();

private:
    // Where a text ends: its block in the high 24 bits, the end offset within it in the low 40.
    static constexpr int kOffsetBits = 40;
    static std::size_t blockOf(std::uint64_t end) { return std::size_t(end >> kOffsetBits); }
    static std::uint64_t offsetOf(std::uint64_t end) { return end & ((std::uint64_t(1) << kOffsetBits) - 1); }
    std::uint64_t beginOf(std::size_t row) const;

    std::vector<Block> m_blocks;
    std::vector<std::uint64_t> m_used; // bytes used in each block
    ChunkedArray<std::uint64_t> m_ends;
};

} // namespace orvane
