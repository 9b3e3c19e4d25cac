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
    // A walk lists paths nearly in order (a directory's files come before
    // those of a sibling whose name extends the directory's with a byte
    // below "/", such as "lib" and "lib.js"): its ascending runs are found
    // and merged pairwise, which costs far fewer comparisons than sorting.
    const std::size_t n = slots_.size();
    std::vector<std::size_t> bounds{0};
    for (std::size_t i = 1; i < n; ++i) {
        if (less(slots_[i], slots_[i - 1])) bounds.push_back(i);
    }
    if (bounds.size() == 1) return;
    if (bounds.size() > n / 8) {  // short runs: no order to use
        std::sort(slots_.begin(), slots_.end(), less);
        return;
    }
    bounds.push_back(n);
    std::vector<Slot> merged(n);
    while (bounds.size() > 2) {
        std::vector<std::size_t> next{0};
        std::size_t k = 0;
        for (; k + 2 < bounds.size(); k += 2) {
            std::merge(slots_.begin() + static_cast<std::ptrdiff_t>(bounds[k]),
                       slots_.begin() + static_cast<std::ptrdiff_t>(bounds[k + 1]),
                       slots_.begin() + static_cast<std::ptrdiff_t>(bounds[k + 1]),
                       slots_.begin() + static_cast<std::ptrdiff_t>(bounds[k + 2]),
                       merged.begin() + static_cast<std::ptrdiff_t>(bounds[k]), less);
            next.push_back(bounds[k + 2]);
        }
        if (k + 1 < bounds.size()) {  // an odd run out: carried over as it is
            std::copy(slots_.begin() + static_cast<std::ptrdiff_t>(bounds[k]), slots_.end(),
                      merged.begin() + static_cast<std::ptrdiff_t>(bounds[k]));
            next.push_back(n);
        }
        slots_.swap(merged);
        bounds = std::move(next);
    }
}

bool EntryTable::operator==(const EntryTable& other) const {
    return std::equal(begin(), end(), other.begin(), other.end(),
                      [](const Entry& a, const Entry& b) { return a.first == b.first && a.second == b.second; });
}

}  // namespace zorvan::fileset
