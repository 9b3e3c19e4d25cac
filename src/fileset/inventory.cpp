#include "fileset/inventory.hpp"

#include <set>

#include "platform/text/quote.hpp"

namespace zorvan {
namespace {

// Non-empty, relative, no "\", and no empty, "." or ".." component.
bool is_normalized_path(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        const std::string_view comp = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (comp.empty() || comp == "." || comp == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

std::string path_rule_message(std::string_view path) {
    return "file paths must be normalized repository-relative POSIX paths: " + text::quote_debug(path);
}

// Empty components are allowed in script patterns; "." and ".." are not.
bool is_valid_script_pattern(std::string_view text) {
    if (text.empty() || text.front() == '/' || text.find('\\') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (true) {
        const auto slash = text.find('/', start);
        const std::string_view comp = text.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (comp == "." || comp == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

}  // namespace

std::variant<FileSet, std::string> build_inventory_file_set(const std::vector<InventoryEntry>& entries,
                                                            ContentMap contents, const InventoryOptions& options) {
    std::map<std::string_view, bool, std::less<>> all_paths;  // path -> is_symlink
    std::map<std::string_view, std::uint64_t, std::less<>> sizes;
    for (const InventoryEntry& e : entries) {
        if (!is_normalized_path(e.path)) return path_rule_message(e.path);
        if (!all_paths.emplace(e.path, e.is_symlink).second) {
            return "duplicate file inventory path: " + text::quote_debug(e.path);
        }
        if (!e.is_symlink) sizes.emplace(e.path, e.size);
    }
    for (const auto& [path, content] : contents) {
        if (!is_normalized_path(path)) return path_rule_message(path);
        if (!all_paths.count(path)) return "content path is not present in the inventory: " + text::quote_debug(path);
    }
    std::erase_if(contents, [&](const auto& kv) { return all_paths.find(kv.first)->second; });

    FileSet fs;
    fs.mode = FileSetMode::Inventory;
    fs.root = ".";
    std::set<std::string_view> seen_patterns;
    for (const std::string& text : options.script_patterns) {
        if (!is_valid_script_pattern(text)) return "invalid script pattern: " + text::quote_debug(text);
        if (!seen_patterns.insert(text).second) continue;
        glob::CompileResult compiled = glob::compile(text);
        if (!compiled.pattern) {
            return "invalid script pattern " + text::quote_debug(text) + ": " + compiled.error->message();
        }
        fs.script_patterns.push_back({std::move(*compiled.pattern), text.find('/') == std::string::npos});
    }

    for (const auto& [path, size] : sizes) {
        if (options.max_depth && path_depth(path) > *options.max_depth) continue;
        fs.entries.emplace_hint(fs.entries.end(), std::string(path), size);
    }
    fs.contents = std::move(contents);
    fs.max_files = options.max_files;
    fs.max_depth = options.max_depth;
    fs.max_file_bytes = options.max_file_bytes;
    return fs;
}

}  // namespace zorvan
