// The entries of a file set, stored compactly: the bytes of every path in one
// arena of large blocks, and one table of (place in the arena, length, size)
// sorted by path bytes. It reads like an ordered map from path to size:
// lookups by binary search, iteration in path order yielding {first, second}
// pairs of path and size. A million inventory paths cost their bytes plus 24
// bytes each, without one allocation per path.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace zorvan::fileset {

// Append-only storage of byte strings in blocks that never move: a stored
// string stays where it is while more are added. Blocks double in size from
// 64 KiB to 1 MiB, so a small set of paths takes little memory.
class PathArena {
public:
    // Stores `bytes`; returns the handle to read them back with.
    std::uint64_t add(std::string_view bytes);
    std::string_view get(std::uint64_t handle, std::uint32_t length) const {
        return {blocks_[handle >> 32].get() + (handle & 0xFFFFFFFFu), length};
    }

private:
    static constexpr std::size_t kFirstBlockBytes = std::size_t{1} << 16;
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t capacity_ = 0;  // of the last block
    std::size_t used_ = 0;      // of the last block
};

class EntryTable {
public:
    struct Entry {
        std::string_view first;  // the path
        std::uint64_t second;    // its size
    };
    // A stored path: where its bytes are and the size recorded for it.
    struct Slot {
        std::uint64_t handle = 0;
        std::uint32_t length = 0;
        std::uint64_t size = 0;
    };

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using reference = Entry;
        struct pointer {
            Entry entry;
            const Entry* operator->() const { return &entry; }
        };

        const_iterator() = default;
        const_iterator(const EntryTable* table, std::size_t index) : table_(table), index_(index) {}
        Entry operator*() const { return table_->at(index_); }
        pointer operator->() const { return {table_->at(index_)}; }
        Entry operator[](difference_type n) const { return table_->at(index_ + static_cast<std::size_t>(n)); }
        const_iterator& operator++() { return ++index_, *this; }
        const_iterator operator++(int) { return {table_, index_++}; }
        const_iterator& operator--() { return --index_, *this; }
        const_iterator operator--(int) { return {table_, index_--}; }
        const_iterator& operator+=(difference_type n) { return index_ += static_cast<std::size_t>(n), *this; }
        const_iterator& operator-=(difference_type n) { return index_ -= static_cast<std::size_t>(n), *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

    private:
        const EntryTable* table_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = const_iterator;

    std::size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, slots_.size()}; }
    const_iterator find(std::string_view path) const;
    const_iterator lower_bound(std::string_view path) const;
    std::size_t count(std::string_view path) const { return find(path) != end() ? 1 : 0; }

    // The size recorded for `path`, inserted in its place with size 0 when
    // absent (a linear insertion: for small tables built by hand).
    std::uint64_t& operator[](std::string_view path);

    // Bulk building: paths added in any order (each at most once), then put
    // in order once.
    void add(std::string_view path, std::uint64_t size);
    void add_stored(const Slot& slot) { slots_.push_back(slot); }
    void sort();
    // Takes over an arena whose handles add_stored slots refer to.
    void adopt(std::shared_ptr<const PathArena> arena) { shared_ = std::move(arena); }
    void reserve(std::size_t n) { slots_.reserve(n); }

    bool operator==(const EntryTable& other) const;

private:
    Entry at(std::size_t i) const { return {path_of(slots_[i]), slots_[i].size}; }
    std::string_view path_of(const Slot& s) const { return (shared_ ? *shared_ : own_).get(s.handle, s.length); }

    PathArena own_;
    std::shared_ptr<const PathArena> shared_;  // when set, every slot refers to it
    std::vector<Slot> slots_;
};

}  // namespace zorvan::fileset
