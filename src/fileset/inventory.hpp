// The caller's inventory (analyze): entries, supplied contents and hints, and
// the inventory-mode file set built from them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fileset/entry_table.hpp"
#include "fileset/fileset.hpp"

namespace zorvan::fileset {

struct InventoryEntry {
    std::string path;
    std::uint64_t size = 0;
    bool is_symlink = false;
};

// The caller's inventory as read, compactly: every path's bytes in one
// arena (which the file set built from it keeps), and per entry its place,
// size and link flag.
class InventoryList {
public:
    void reserve(std::size_t n) { items_.reserve(n); }
    void add(std::string_view path, std::uint64_t size, bool is_symlink);
    std::size_t size() const { return items_.size(); }
    std::string_view path(std::size_t i) const { return arena_->get(items_[i].handle, items_[i].length); }
    std::uint64_t file_size(std::size_t i) const { return items_[i].size; }
    bool is_symlink(std::size_t i) const { return items_[i].is_symlink; }
    EntryTable::Slot slot(std::size_t i) const { return {items_[i].handle, items_[i].length, items_[i].size}; }
    const std::shared_ptr<PathArena>& arena() const { return arena_; }
    // The index of the first path that is no normalized repository path
    // (non-empty, relative, no "\", no empty, "." or ".." component);
    // size() when every path is one.
    std::size_t first_unnormalized() const { return first_unnormalized_.value_or(items_.size()); }
    // Whether every path is greater than the one before it in byte order: the
    // list is in path order and repeats no path.
    bool strictly_ascending() const { return strictly_ascending_; }
    // Frees the per-entry table; the arena lives on with the file sets
    // sharing it.
    void release() { *this = {}; }

private:
    struct Item {
        std::uint64_t handle = 0;
        std::uint32_t length = 0;
        bool is_symlink = false;
        std::uint64_t size = 0;
    };
    std::shared_ptr<PathArena> arena_ = std::make_shared<PathArena>();
    std::vector<Item> items_;
    std::optional<std::size_t> first_unnormalized_;
    bool strictly_ascending_ = true;
};

InventoryList to_inventory_list(const std::vector<InventoryEntry>& entries);

// Hint name -> values; the only known name is "script_patterns".
using Hints = std::map<std::string, std::vector<std::string>, std::less<>>;

struct InventoryOptions {
    std::vector<std::string> script_patterns;
    std::optional<std::uint64_t> max_files;
    std::uint64_t max_file_bytes = kMaxFileBytes;
    std::optional<std::uint64_t> max_depth;
};

// Builds the inventory-mode file set, or returns the message of the first
// validation failure (raised as ValueError by the entry function).
std::variant<FileSet, std::string> build_inventory_file_set(const InventoryList& entries, ContentMap contents,
                                                            const InventoryOptions& options);
std::variant<FileSet, std::string> build_inventory_file_set(const std::vector<InventoryEntry>& entries,
                                                            ContentMap contents, const InventoryOptions& options);

}  // namespace zorvan::fileset
