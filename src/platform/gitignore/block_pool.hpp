// Memory for the large parts of rule sets (their rules, their name table,
// their text), kept for reuse when a set is destroyed. A long ignore file is
// read on every scan of its repository; without reuse, its megabyte of
// rules comes from pages the allocator gave back to the system after the
// last scan, and the page faults of taking them again cost more than
// reading the rules. Blocks below `kPooledBytes` come from the ordinary
// heap; the pool keeps at most `kPoolBlocks` blocks of at most
// `kPoolBytes` in all, and is shared by every thread.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace zorvan::gitignore {

inline constexpr std::size_t kPooledBytes = std::size_t{64} << 10;
inline constexpr std::size_t kPoolBytes = std::size_t{16} << 20;
inline constexpr std::size_t kPoolBlocks = 16;

// A block of at least `bytes` bytes (at least `kPooledBytes`), aligned for
// any object; a kept one when one fits.
void* take_block(std::size_t bytes);
// Gives a block from take_block back: kept for reuse, or freed.
void give_block(void* block) noexcept;
// Bytes held by the pool now (for tests).
std::size_t pooled_bytes();

// An allocator drawing its large allocations from the pool.
template <typename T>
struct PooledAllocator {
    using value_type = T;
    PooledAllocator() = default;
    template <typename U>
    PooledAllocator(const PooledAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kPooledBytes) return static_cast<T*>(::operator new(bytes));
        return static_cast<T*>(take_block(bytes));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < kPooledBytes) {
            ::operator delete(p);
        } else {
            give_block(p);
        }
    }
    template <typename U>
    bool operator==(const PooledAllocator<U>&) const noexcept {
        return true;
    }
};

template <typename T>
using PooledVector = std::vector<T, PooledAllocator<T>>;
using PooledText = std::basic_string<char, std::char_traits<char>, PooledAllocator<char>>;

}  // namespace zorvan::gitignore
