// The caller's inventory (analyze): entries, supplied contents and hints, and
// the inventory-mode file set built from them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fileset/fileset.hpp"

namespace zorvan::fileset {

struct InventoryEntry {
    std::string path;
    std::uint64_t size = 0;
    bool is_symlink = false;
};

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
std::variant<FileSet, std::string> build_inventory_file_set(const std::vector<InventoryEntry>& entries,
                                                            ContentMap contents, const InventoryOptions& options);

}  // namespace zorvan::fileset
