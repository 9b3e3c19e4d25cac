#include "fileset/entry_table.hpp"

#include <algorithm>
#include <cstring>

namespace zorvan::fileset {

std::uint64_t PathArena::add(std::string_view bytes) {
    const std::size_t n = bytes.size();
    if (blocks_.empty() || used_ + n > capacity_) {
        // A path longer than a block gets a block of its own.
        const std::size_t next = blocks_.empty() ? kFirstBlockBytes : std::min(2 * capacity_, kBlockBytes);
        capacity_ = std::max(next, n);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(capacity_));
        used_ = 0;
    }
    const std::uint64_t handle = (static_cast<std::uint64_t>(blocks_.size() - 1) << 32) | used_;
    if (n != 0) std::memcpy(blocks_.back().get() + used_, bytes.data(), n);
    used_ += n;
    return handle;
}

EntryTable::const_iterator EntryTable::lower_bound(std::string_view path) const {
    const auto it = std::lower_bound(slots_.begin(), slots_.end(), path,
                                     [&](const Slot& s, std::string_view p) { return path_of(s) < p; });
    return {this, static_cast<std::size_t>(it - slots_.begin())};
}

EntryTable::const_iterator EntryTable::find(std::string_view path) const {
    const const_iterator it = lower_bound(path);
    return it != end() && it->first == path ? it : end();
}

std::uint64_t& EntryTable::operator[](std::string_view path) {
    const const_iterator it = lower_bound(path);
    const auto index = static_cast<std::size_t>(it - begin());
    if (it != end() && it->first == path) return slots_[index].size;
    Slot slot;
    slot.handle = own_.add(path);
    slot.length = static_cast<std::uint32_t>(path.size());
    return slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(index), slot)->size;
}

void EntryTable::add(std::string_view path, std::uint64_t size) {
    Slot slot;
    slot.handle = own_.add(path);
    slot.length = static_cast<std::uint32_t>(path.size());
    slot.size = size;
    slots_.push_back(slot);
}

void EntryTable::sort() {
    const auto less = [&](const Slot& a, const Slot& b) { return path_of(a) < path_of(b); };
    // A walk lists paths nearly in order: a directory's files come before
    // those of a sibling whose name extends the directory's with a byte
    // below "/" ("lib" and "lib.js"), and those few belong before the
    // directory's paths. Each such run is merged into the sorted paths
    // before it from where its first path belongs, which moves the paths of
    // the one directory instead of passing over every path. A list far from
    // that shape is sorted outright.
    const std::size_t n = slots_.size();
    const std::size_t budget = 8 * n + 1024;  // paths moved, at most
    std::size_t moved = 0;
    std::vector<Slot> displaced;
    for (std::size_t start = 1; start < n;) {
        if (!less(slots_[start], slots_[start - 1])) {
            ++start;
            continue;
        }
        std::size_t end = start + 1;  // of the run beginning at start
        while (end < n && !less(slots_[end], slots_[end - 1])) ++end;
        // The run's paths below the last sorted one, and where its first goes.
        const auto run = slots_.begin() + static_cast<std::ptrdiff_t>(start);
        const auto below = std::lower_bound(run, slots_.begin() + static_cast<std::ptrdiff_t>(end), run[-1], less);
        const auto from = std::upper_bound(slots_.begin(), run, *run, less);
        moved += static_cast<std::size_t>(below - from);
        if (moved > budget) {
            std::sort(slots_.begin(), slots_.end(), less);
            return;
        }
        // Merged from the front: a path is written at or before the place
        // of the run's next unread one.
        displaced.assign(from, run);
        auto out = from, left = displaced.begin(), right = run;
        while (left != displaced.end() && right != below) *out++ = less(*right, *left) ? *right++ : *left++;
        std::copy(left, displaced.end(), out);
        start = end;
    }
}

bool EntryTable::operator==(const EntryTable& other) const {
    return std::equal(begin(), end(), other.begin(), other.end(),
                      [](const Entry& a, const Entry& b) { return a.first == b.first && a.second == b.second; });
}

}  // namespace zorvan::fileset
