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

// A path's eight bytes from some depth on, as a big-endian number (zero past
// the path's end), how many of those bytes the path has, and the path's index.
struct Key {
    std::uint64_t chunk = 0;
    std::uint32_t index = 0;
    std::uint32_t bytes = 0;  // 0 to 8
};

inline void load(Key& key, std::string_view path, std::size_t depth) {
    key.bytes = depth >= path.size() ? 0 : static_cast<std::uint32_t>(std::min<std::size_t>(8, path.size() - depth));
    std::uint64_t chunk = 0;
    if (key.bytes == 8 && std::endian::native == std::endian::little) {
        std::memcpy(&chunk, path.data() + depth, 8);
        chunk = __builtin_bswap64(chunk);
    } else {
        for (std::uint32_t i = 0; i < 8; ++i) {
            chunk = (chunk << 8) | (i < key.bytes ? static_cast<unsigned char>(path[depth + i]) : 0u);
        }
    }
    key.chunk = chunk;
}

// Orders by the eight bytes: a path ending among them before a longer one
// equal up to its end.
inline int compare_chunks(const Key& a, const Key& b) {
    if (a.chunk != b.chunk) return a.chunk < b.chunk ? -1 : 1;
    if (a.bytes != b.bytes) return a.bytes < b.bytes ? -1 : 1;
    return 0;
}

// Partitions of one depth allowed before a range is handed to a comparison
// sort: as in an introsort, a bad pivot sequence costs at most n log n.
inline int partition_budget(std::size_t n) { return 2 * static_cast<int>(std::bit_width(n)); }

template <typename PathOf>
class Sorter {
public:
    explicit Sorter(const PathOf& path_of) : path_of_(path_of) {}

    // Sorts a[0, n), whose chunks are loaded at `depth` and equal before it.
    // Recurses only into parts of at most half the range (the largest part
    // is taken by the loop), so the recursion is at most log2(n) deep.
    void sort(Key* a, std::size_t n, std::size_t depth, int budget) {
        while (n > 1) {
            if (n <= kSmall || budget == 0) return compare_sort(a, n, depth);
            --budget;
            const Key pivot = median_of_three(a[0], a[n / 2], a[n - 1]);
            std::size_t lt = 0, i = 0, gt = n;
            while (i < gt) {
                const int c = compare_chunks(a[i], pivot);
                if (c < 0) {
                    std::swap(a[lt++], a[i++]);
                } else if (c > 0) {
                    std::swap(a[i], a[--gt]);
                } else {
                    ++i;
                }
            }
            const std::size_t below = lt, equal = gt - lt, above = n - gt;
            if (equal >= below && equal >= above) {
                sort(a, below, depth, budget);
                sort(a + gt, above, depth, budget);
                if (pivot.bytes < 8) return by_index(a + lt, equal);
                a += lt;
                n = equal;
                depth += 8;
                reload(a, n, depth);
                budget = partition_budget(n);
            } else if (below >= above) {
                sort_equal(a + lt, equal, depth, pivot.bytes);
                sort(a + gt, above, depth, budget);
                n = below;
            } else {
                sort(a, below, depth, budget);
                sort_equal(a + lt, equal, depth, pivot.bytes);
                a += gt;
                n = above;
            }
        }
    }

    void reload(Key* a, std::size_t n, std::size_t depth) {
        for (std::size_t i = 0; i < n; ++i) load(a[i], path_of_(a[i].index), depth);
    }

private:
    static constexpr std::size_t kSmall = 16;

    static Key median_of_three(const Key& a, const Key& b, const Key& c) {
        if (compare_chunks(a, b) < 0) {
            if (compare_chunks(b, c) < 0) return b;
            return compare_chunks(a, c) < 0 ? c : a;
        }
        if (compare_chunks(a, c) < 0) return a;
        return compare_chunks(b, c) < 0 ? c : b;
    }

    // Paths equal through `depth` + `bytes`: done when they end there.
    void sort_equal(Key* a, std::size_t n, std::size_t depth, std::uint32_t bytes) {
        if (n < 2) return;
        if (bytes < 8) return by_index(a, n);
        reload(a, n, depth + 8);
        sort(a, n, depth + 8, partition_budget(n));
    }

    static void by_index(Key* a, std::size_t n) {
        std::sort(a, a + n, [](const Key& x, const Key& y) { return x.index < y.index; });
    }

    void compare_sort(Key* a, std::size_t n, std::size_t depth) {
        std::sort(a, a + n, [&](const Key& x, const Key& y) {
            if (const int c = compare_chunks(x, y); c != 0) return c < 0;
            if (x.bytes == 8) {
                const int c = path_of_(x.index).substr(depth + 8).compare(path_of_(y.index).substr(depth + 8));
                if (c != 0) return c < 0;
            }
            return x.index < y.index;
        });
    }

    const PathOf& path_of_;
};

}  // namespace path_sort_detail

// The indexes 0 to count - 1 ordered by the bytes of their paths
// (`path_of(i)` gives path i as a string_view), equal paths by index.
template <typename PathOf>
std::vector<std::uint32_t> order_by_path(std::uint32_t count, const PathOf& path_of) {
    std::vector<path_sort_detail::Key> keys(count);
    for (std::uint32_t i = 0; i < count; ++i) keys[i].index = i;
    path_sort_detail::Sorter<PathOf> sorter(path_of);
    sorter.reload(keys.data(), keys.size(), 0);
    sorter.sort(keys.data(), keys.size(), 0, path_sort_detail::partition_budget(keys.size()));
    std::vector<std::uint32_t> order(count);
    for (std::uint32_t i = 0; i < count; ++i) order[i] = keys[i].index;
    return order;
}

}  // namespace zorvan::fileset
