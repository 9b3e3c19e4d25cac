// Putting many paths in byte order. The paths of one repository share long
// prefixes ("packages/some-package/src/..."), which a comparison sort reads
// again at every comparison; this sort (a three-way radix quicksort) reads
// the bytes of a path eight at a time, each group of eight once for every
// partition of the paths still equal up to them.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvan::fileset {
namespace path_sort_detail {

// A path (where its bytes are, so that reading on needs no lookup), its
// index, and its eight bytes from the current depth on as a big-endian
// number (zero past the path's end).
struct Key {
    std::uint64_t chunk = 0;
    const char* data = nullptr;
    std::uint32_t length = 0;
    std::uint32_t index = 0;

    // How many of the eight bytes from `depth` on the path has.
    std::size_t bytes_at(std::size_t depth) const {
        return depth >= length ? 0 : std::min<std::size_t>(8, length - depth);
    }
    std::string_view rest(std::size_t depth) const { return std::string_view(data, length).substr(depth); }
};

inline void load(Key& key, std::size_t depth) {
    const std::size_t bytes = key.bytes_at(depth);
    std::uint64_t chunk = 0;
    if (bytes == 8 && std::endian::native == std::endian::little) {
        std::memcpy(&chunk, key.data + depth, 8);
        chunk = __builtin_bswap64(chunk);
    } else {
        for (std::size_t i = 0; i < 8; ++i) {
            chunk = (chunk << 8) | (i < bytes ? static_cast<unsigned char>(key.data[depth + i]) : 0u);
        }
    }
    key.chunk = chunk;
}

// Orders by the eight bytes from `depth` on: a path ending among them before
// a longer one equal up to its end.
inline int compare_chunks(const Key& a, const Key& b, std::size_t depth) {
    if (a.chunk != b.chunk) return a.chunk < b.chunk ? -1 : 1;
    const std::size_t x = a.bytes_at(depth), y = b.bytes_at(depth);
    if (x != y) return x < y ? -1 : 1;
    return 0;
}

// Partitions of one depth allowed before a range is handed to a comparison
// sort: as in an introsort, a bad pivot sequence costs at most n log n.
inline int partition_budget(std::size_t n) { return 2 * static_cast<int>(std::bit_width(n)); }

class Sorter {
public:
    // Sorts a[0, n), whose chunks are loaded at `depth` and equal before it.
    // Recurses only into parts of at most half the range (the largest part
    // is taken by the loop), so the recursion is at most log2(n) deep.
    static void sort(Key* a, std::size_t n, std::size_t depth, int budget) {
        while (n > 1) {
            if (n <= kSmall || budget == 0) return compare_sort(a, n, depth);
            --budget;
            const Key pivot = median_of_three(a[0], a[n / 2], a[n - 1], depth);
            std::size_t lt = 0, i = 0, gt = n;
            while (i < gt) {
                const int c = compare_chunks(a[i], pivot, depth);
                if (c < 0) {
                    std::swap(a[lt++], a[i++]);
                } else if (c > 0) {
                    std::swap(a[i], a[--gt]);
                } else {
                    ++i;
                }
            }
            const std::size_t below = lt, equal = gt - lt, above = n - gt;
            const bool ended = pivot.bytes_at(depth) < 8;  // the equal ones end within these bytes
            if (equal >= below && equal >= above) {
                sort(a, below, depth, budget);
                sort(a + gt, above, depth, budget);
                if (ended) return by_index(a + lt, equal);
                a += lt;
                n = equal;
                depth += 8;
                reload(a, n, depth);
                budget = partition_budget(n);
            } else if (below >= above) {
                sort_equal(a + lt, equal, depth, ended);
                sort(a + gt, above, depth, budget);
                n = below;
            } else {
                sort(a, below, depth, budget);
                sort_equal(a + lt, equal, depth, ended);
                a += gt;
                n = above;
            }
        }
    }

    static void reload(Key* a, std::size_t n, std::size_t depth) {
        for (std::size_t i = 0; i < n; ++i) load(a[i], depth);
    }

private:
    static constexpr std::size_t kSmall = 16;

    static Key median_of_three(const Key& a, const Key& b, const Key& c, std::size_t depth) {
        if (compare_chunks(a, b, depth) < 0) {
            if (compare_chunks(b, c, depth) < 0) return b;
            return compare_chunks(a, c, depth) < 0 ? c : a;
        }
        if (compare_chunks(a, c, depth) < 0) return a;
        return compare_chunks(b, c, depth) < 0 ? c : b;
    }

    // Paths equal through `depth` + 8 (or through their end, when `ended`).
    static void sort_equal(Key* a, std::size_t n, std::size_t depth, bool ended) {
        if (n < 2) return;
        if (ended) return by_index(a, n);
        reload(a, n, depth + 8);
        sort(a, n, depth + 8, partition_budget(n));
    }

    static void by_index(Key* a, std::size_t n) {
        std::sort(a, a + n, [](const Key& x, const Key& y) { return x.index < y.index; });
    }

    static void compare_sort(Key* a, std::size_t n, std::size_t depth) {
        std::sort(a, a + n, [&](const Key& x, const Key& y) {
            if (const int c = x.rest(depth).compare(y.rest(depth)); c != 0) return c < 0;
            return x.index < y.index;
        });
    }
};

}  // namespace path_sort_detail

// The indexes 0 to count - 1 ordered by the bytes of their paths
// (`path_of(i)` gives path i as a string_view whose bytes stay in place
// during the call), equal paths by index.
template <typename PathOf>
std::vector<std::uint32_t> order_by_path(std::uint32_t count, const PathOf& path_of) {
    std::vector<path_sort_detail::Key> keys(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string_view path = path_of(i);
        keys[i].data = path.data();
        keys[i].length = static_cast<std::uint32_t>(path.size());
        keys[i].index = i;
    }
    path_sort_detail::Sorter::reload(keys.data(), keys.size(), 0);
    path_sort_detail::Sorter::sort(keys.data(), keys.size(), 0, path_sort_detail::partition_budget(keys.size()));
    std::vector<std::uint32_t> order(count);
    for (std::uint32_t i = 0; i < count; ++i) order[i] = keys[i].index;
    return order;
}

}  // namespace zorvan::fileset
