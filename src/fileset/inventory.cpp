#include "fileset/inventory.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fileset/path_sort.hpp"
#include "fileset/walk.hpp"
#include "platform/gitignore/gitignore.hpp"
#include "platform/gitignore/ignore_stack.hpp"
#include "platform/repo_path/repo_path.hpp"
#include "platform/text/quote.hpp"

namespace zorvan::fileset {
namespace {

// Non-empty, relative, no "\", and no empty, "." or ".." component.
bool is_normalized_path_exactly(std::string_view path) {
    if (path.empty()) return false;
    std::size_t start = 0;  // of the current component
    for (std::size_t i = 0; i <= path.size(); ++i) {
        const char c = i < path.size() ? path[i] : '/';
        if (c == '\\') return false;
        if (c != '/') continue;
        const std::string_view comp(path.data() + start, i - start);
        if (comp.empty() || comp == "." || comp == "..") return false;
        start = i + 1;
    }
    return true;
}

// The same rule, checked sixteen bytes at a time where that can be done:
// a path without "\", not ending in "/", in which no "/" or "." comes
// first or right after a "/", has no empty, "." or ".." component. Any other
// path (a dot file's, say) is judged component by component.
bool is_normalized_path(std::string_view path) {
#if defined(__SSE2__)
    if (path.empty() || path.back() == '/') return false;
    unsigned slash_before = 1;  // the path begins as if after a "/"
    for (std::size_t i = 0; i < path.size(); i += 16) {
        char tail[16] = {};
        const char* bytes = path.data() + i;
        if (path.size() - i < 16) bytes = static_cast<const char*>(std::memcpy(tail, bytes, path.size() - i));
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const auto mask = [&](char c) {
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
        };
        if (mask('\\') != 0) return false;
        const unsigned slashes = mask('/');
        const unsigned after_slash = ((slashes << 1) | slash_before) & 0xFFFFu;
        if (((slashes | mask('.')) & after_slash) != 0) return is_normalized_path_exactly(path);
        slash_before = slashes >> 15;
    }
    return true;
#else
    return is_normalized_path_exactly(path);
#endif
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

// One entry of the inventory.
struct Item {
    std::string_view path;
    std::uint64_t size;
    bool is_symlink;
};

// The inventory's entries in path order, for ordered walks and binary
// search lookups without building a tree: indexes into the list.
struct SortedItems {
    const InventoryList& list;
    std::vector<std::uint32_t> order;  // ascending by path, unique

    Item at(std::uint32_t i) const { return {list.path(i), list.file_size(i), list.is_symlink(i)}; }
    std::optional<Item> find(std::string_view path) const {
        auto it = std::lower_bound(order.begin(), order.end(), path,
                                   [&](std::uint32_t i, std::string_view p) { return list.path(i) < p; });
        if (it == order.end() || list.path(*it) != path) return std::nullopt;
        return at(*it);
    }
};

// The length of the longest common prefix of a and b, compared eight bytes
// at a time: consecutive paths in byte order share long prefixes.
std::size_t common_prefix_length(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            std::uint64_t x = 0, y = 0;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            // The lowest differing byte is the first differing one.
            if (x != y) return i + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
        }
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Whether the last component of path is `name` (tested from the end, as
// for every entry of the inventory).
bool has_file_name(std::string_view path, std::string_view name) {
    return path.ends_with(name) && (path.size() == name.size() || path[path.size() - name.size() - 1] == '/');
}

std::size_t component_count(std::string_view dir) { return dir.empty() ? 0 : repo_path::depth(dir) + 1; }

// The names the rule set of an ignore file in `dir` can be asked about
// (every component below dir of the inventory's paths), when the file is
// long next to the number of those paths: reading its rules against them
// keeps only the names some path has. Otherwise none (the filter would
// cost more than the rules it drops).
std::optional<gitignore::NameFilter> names_below(const SortedItems& sorted, std::string_view dir,
                                                 std::size_t text_size) {
    constexpr std::size_t kLongText = 64 * 1024;  // bytes
    constexpr std::size_t kBytesPerPath = 64;     // a long text for this many paths
    if (text_size < kLongText) return std::nullopt;
    const auto below = [&](char after) {
        const std::string bound = dir.empty() ? std::string() : std::string(dir) + after;
        return std::lower_bound(sorted.order.begin(), sorted.order.end(), bound,
                                [&](std::uint32_t i, const std::string& p) { return sorted.list.path(i) < p; });
    };
    // Paths below dir begin with dir + "/" and sort before dir + "0".
    const auto first = below('/');
    const auto last = dir.empty() ? sorted.order.end() : below('/' + 1);
    const auto count = static_cast<std::size_t>(last - first);
    if (text_size / kBytesPerPath <= count) return std::nullopt;
    gitignore::NameFilter names(2 * count);
    const std::size_t skip = dir.empty() ? 0 : dir.size() + 1;
    constexpr std::size_t kNone = std::string_view::npos;
    std::string_view previous_dir;  // with its last "/"
    for (auto it = first; it != last; ++it) {
        const std::string_view relative = sorted.list.path(*it).substr(skip);
        const std::size_t slash = relative.rfind('/');
        const std::size_t name_at = slash == kNone ? 0 : slash + 1;
        names.add(relative.substr(name_at));
        const std::string_view parent = relative.substr(0, name_at);
        if (parent == previous_dir) continue;
        // The directories it shares whole with the path before were added.
        const std::size_t shared = parent.substr(0, common_prefix_length(previous_dir, parent)).rfind('/');
        for (std::size_t start = shared == kNone ? 0 : shared + 1, end; (end = parent.find('/', start)) != kNone;
             start = end + 1) {
            names.add(parent.substr(start, end - start));
        }
        previous_dir = parent;
    }
    return names;
}

// Reads every kept .gitignore of the inventory into rule sets, recording
// requests for missing ones and problems for unusable ones.
std::vector<gitignore::RuleSet> read_ignore_files(const SortedItems& sorted, const ContentMap& contents,
                                                  const InventoryOptions& options, FileSet& fs) {
    std::vector<gitignore::RuleSet> sets;
    for (const std::uint32_t i : sorted.order) {
        const Item item = sorted.at(i);
        const std::string_view path = item.path;
        const std::uint64_t size = item.size;
        if (item.is_symlink || !has_file_name(path, ".gitignore")) continue;
        if (options.max_depth && repo_path::depth(path) > *options.max_depth) continue;
        if (size > options.max_file_bytes) {
            fs.incomplete = true;
            continue;
        }
        const auto content = contents.find(path);
        if (content == contents.end()) {
            fs.inventory()->requests.emplace(std::string(path), FileRequest{std::string(path), "ignore rules", 0});
            continue;
        }
        if (!content->second || content->second->size() > options.max_file_bytes) {
            fs.incomplete = true;
            continue;
        }
        const std::string_view text = content->second->view();
        if (is_lfs_pointer(text)) {
            fs.problems.push_back({std::string(path), "Git LFS pointer does not contain the file content"});
            fs.incomplete = true;
            continue;
        }
        const std::string_view dir = repo_path::parent(path);
        const std::optional<gitignore::NameFilter> names = names_below(sorted, dir, text.size());
        gitignore::ParsedRules parsed = gitignore::parse_rules(text, dir, names ? &*names : nullptr);
        // Read first: a text of ASCII bytes alone needs no UTF-8 check.
        if (!parsed.ascii && !is_valid_utf8(text)) {
            fs.problems.push_back({std::string(path), "ignore file is not valid UTF-8"});
            fs.incomplete = true;
            continue;
        }
        for (const gitignore::RuleError& error : parsed.errors) {
            fs.problems.push_back({std::string(path),
                                   "invalid ignore rule on line " + std::to_string(error.line) + ": " + error.message});
            fs.incomplete = true;
        }
        sets.push_back(std::move(parsed.rules));
    }
    std::stable_sort(sets.begin(), sets.end(), [](const gitignore::RuleSet& a, const gitignore::RuleSet& b) {
        const std::size_t ca = component_count(a.dir), cb = component_count(b.dir);
        if (ca != cb) return ca < cb;
        return a.dir < b.dir;
    });
    return sets;
}

// Which of the inventory's files stay out: those below a pruned directory
// (a pruned name; "env", "build" and "dist" only with a marker among the
// inventory's files) and those git's ignore rules exclude. For the rules,
// one rule set per directory holding a kept .gitignore; a file inside an
// ignored directory stays ignored whatever rules speak about the file
// itself, as in the directory walk, so that an inventory and a scan of the
// same checkout keep the same files.
//
// The paths come in byte order, so the entries below one directory come one
// after another. The directories of the current path are kept as a stack,
// each with its verdict and its place in a tree of the directories that
// hold a rule set or a marker; the next path pops what it does not share and
// judges only its new directories. The bookkeeping costs the length of the
// paths, and only the rule sets of a path's own ancestors are asked about it.
class InventoryFilter {
public:
    InventoryFilter(std::vector<gitignore::RuleSet> sets, const SortedItems& sorted) : sets_(std::move(sets)) {
        nodes_.emplace_back();
        // The tree's names are views: of these copies (the sets move on
        // into the stack) and of the inventory's own paths.
        dirs_.reserve(sets_.size());
        for (std::uint32_t i = 0; i < sets_.size(); ++i) {
            dirs_.push_back(sets_[i].dir);
            nodes_[node_of(dirs_.back())].set = i;
        }
        for (const std::uint32_t i : sorted.order) {
            const Item item = sorted.at(i);
            if (item.is_symlink) continue;
            if (const std::optional<std::string_view> dir = marked_directory(item.path)) {
                nodes_[node_of(*dir)].marker = true;
            }
        }
        ignores_.enter(rule_sets_of(0));
    }

    bool excluded(std::string_view path) {
        if (!in_current_directory(path)) enter(repo_path::parent(path));
        if (!levels_.empty() && levels_.back().excluded) return true;
        return ignores_.decide(path, repo_path::file_name(path).size(), false) == gitignore::Decision::Ignore;
    }

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    struct Node {
        std::map<std::string_view, std::uint32_t, std::less<>> children;
        std::uint32_t set = kNone;  // index of its rule set in sets_
        bool marker = false;        // holds pyvenv.cfg, bin/activate or PKG-INFO
    };
    static constexpr std::uint32_t kOffTree = UINT32_MAX;

    // One directory of the current path.
    struct Level {
        std::size_t end = 0;            // its path is current_.substr(0, end)
        bool excluded = false;          // pruned or ignored, itself or a directory above it
        std::uint32_t node = kOffTree;  // its place in the tree
    };

    // The directory a marker file marks, when that directory's name asks
    // for a marker.
    static std::optional<std::string_view> marked_directory(std::string_view path) {
        for (const std::string_view marker : kPruneMarkers) {
            if (path.size() <= marker.size() || !path.ends_with(marker) ||
                path[path.size() - marker.size() - 1] != '/') {
                continue;
            }
            const std::string_view dir = path.substr(0, path.size() - marker.size() - 1);
            if (is_marker_pruned_name(repo_path::file_name(dir))) return dir;
        }
        return std::nullopt;
    }

    std::uint32_t node_of(std::string_view dir) {
        std::uint32_t node = 0;
        while (!dir.empty()) {
            const std::size_t slash = dir.find('/');
            const auto [it, added] =
                nodes_[node].children.emplace(dir.substr(0, slash), static_cast<std::uint32_t>(nodes_.size()));
            node = it->second;  // read before nodes_ grows and may move the map
            if (added) nodes_.emplace_back();
            dir = slash == std::string_view::npos ? std::string_view() : dir.substr(slash + 1);
        }
        return node;
    }

    // The rule set of a directory's node (moved out: each directory is
    // entered once, the paths coming in byte order), or none.
    std::vector<gitignore::RuleSet> rule_sets_of(std::uint32_t node) {
        std::vector<gitignore::RuleSet> out;
        if (node != kOffTree && nodes_[node].set != kNone) out.push_back(std::move(sets_[nodes_[node].set]));
        return out;
    }

    // Whether path names a file of the current directory (as the paths
    // before it mostly did).
    bool in_current_directory(std::string_view path) const {
        const std::size_t n = current_.size();
        const std::size_t name = n == 0 ? 0 : n + 1;
        if (path.size() <= name) return false;
        if (n != 0 && (path[n] != '/' || std::memcmp(path.data(), current_.data(), n) != 0)) return false;
        return std::memchr(path.data() + name, '/', path.size() - name) == nullptr;
    }

    // Makes dir the current directory.
    void enter(std::string_view dir) {
        const std::size_t common = common_prefix_length(current_, dir);
        // A directory stays when the new one begins with it, up to a "/".
        while (!levels_.empty()) {
            const std::size_t end = levels_.back().end;
            if (end <= common && (end == dir.size() || dir[end] == '/')) break;
            ignores_.leave();
            levels_.pop_back();
        }
        current_ = dir;
        std::size_t start = levels_.empty() ? 0 : levels_.back().end + 1;
        while (start < dir.size()) {
            std::size_t end = dir.find('/', start);
            if (end == std::string_view::npos) end = dir.size();
            const std::string_view name = dir.substr(start, end - start);
            Level level;
            level.end = end;
            const std::uint32_t parent_node = levels_.empty() ? 0 : levels_.back().node;
            if (parent_node != kOffTree) {
                const auto& children = nodes_[parent_node].children;
                if (const auto it = children.find(name); it != children.end()) level.node = it->second;
            }
            const bool marked = level.node != kOffTree && nodes_[level.node].marker;
            level.excluded = (!levels_.empty() && levels_.back().excluded) || is_always_pruned_name(name) ||
                             (marked && is_marker_pruned_name(name)) ||
                             ignores_.decide(dir.substr(0, end), name.size(), true) == gitignore::Decision::Ignore;
            ignores_.enter(rule_sets_of(level.node));
            levels_.push_back(level);
            start = end + 1;
        }
    }

    std::vector<Node> nodes_;  // nodes_[0] is the root
    std::string_view current_;
    std::vector<Level> levels_;
    std::vector<gitignore::RuleSet> sets_;  // every directory's rules, until its directory is entered
    std::vector<std::string> dirs_;         // the directories of sets_ (never reallocated)
    gitignore::IgnoreStack ignores_;        // the rules in force for the current directory's entries
};

}  // namespace

void InventoryList::add(std::string_view path, std::uint64_t size, bool is_symlink) {
    // Judged while the path is at hand, rather than in passes of their own
    // over every path once the list is complete.
    if (!first_unnormalized_ && !is_normalized_path(path)) first_unnormalized_ = items_.size();
    if (strictly_ascending_ && !items_.empty() && !(this->path(items_.size() - 1) < path)) strictly_ascending_ = false;
    items_.push_back({arena_->add(path), static_cast<std::uint32_t>(path.size()), is_symlink, size});
}

InventoryList to_inventory_list(const std::vector<InventoryEntry>& entries) {
    InventoryList list;
    list.reserve(entries.size());
    for (const InventoryEntry& e : entries) list.add(e.path, e.size, e.is_symlink);
    return list;
}

std::variant<FileSet, std::string> build_inventory_file_set(const std::vector<InventoryEntry>& entries,
                                                            ContentMap contents, const InventoryOptions& options) {
    return build_inventory_file_set(to_inventory_list(entries), std::move(contents), options);
}

std::variant<FileSet, std::string> build_inventory_file_set(const InventoryList& entries, ContentMap contents,
                                                            const InventoryOptions& options) {
    // Paths are checked in list order; the first entry that breaks the path
    // rule or repeats an earlier path is reported, whichever comes first.
    const std::size_t first_invalid = entries.first_unnormalized();
    // An inventory listed in path order (as git lists one) needs no sort and
    // holds no duplicate.
    const auto count = static_cast<std::uint32_t>(std::min(first_invalid + 1, entries.size()));
    SortedItems sorted{entries, {}};
    std::vector<std::uint32_t>& order = sorted.order;
    std::size_t first_duplicate = entries.size();
    if (entries.strictly_ascending()) {
        order.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) order[i] = i;
    } else {
        // Equal paths come in list order: each after the first repeats it.
        order = order_by_path(count, [&](std::uint32_t i) { return entries.path(i); });
        for (std::size_t k = 1; k < order.size(); ++k) {
            if (entries.path(order[k]) == entries.path(order[k - 1])) {
                first_duplicate = std::min<std::size_t>(first_duplicate, order[k]);
            }
        }
    }
    if (first_duplicate < first_invalid) {
        return "duplicate file inventory path: " + text::quote_debug(entries.path(first_duplicate));
    }
    if (first_invalid < entries.size()) return path_rule_message(entries.path(first_invalid));
    for (const auto& [path, content] : contents) {
        if (!is_normalized_path(path)) return path_rule_message(path);
        if (!sorted.find(path)) return "content path is not present in the inventory: " + text::quote_debug(path);
    }
    std::erase_if(contents, [&](const auto& kv) { return sorted.find(kv.first)->is_symlink; });

    FileSet fs;
    InventorySource& inventory = fs.source.emplace<InventorySource>();
    std::set<std::string_view> seen_patterns;
    for (const std::string& text : options.script_patterns) {
        if (!is_valid_script_pattern(text)) return "invalid script pattern: " + text::quote_debug(text);
        if (!seen_patterns.insert(text).second) continue;
        glob::CompileResult compiled = glob::compile(text);
        if (!compiled.pattern) {
            const std::string reason = compiled.error ? compiled.error->message() : "not a pattern";
            return "invalid script pattern " + text::quote_debug(text) + ": " + reason;
        }
        ScriptPatternFilter filter = make_script_pattern_filter(*compiled.pattern);
        inventory.script_patterns.push_back(
            {std::move(*compiled.pattern), text.find('/') == std::string::npos, std::move(filter)});
    }

    InventoryFilter filter(read_ignore_files(sorted, contents, options, fs), sorted);
    // The kept entries refer to the list's arena, which the file set keeps;
    // they come in path order already.
    fs.entries.adopt(entries.arena());
    // Room for every entry at once: growing the table by doubling would
    // hold one and a half times its size while it moves.
    fs.entries.reserve(order.size());
    for (const std::uint32_t i : order) {
        const Item item = sorted.at(i);
        if (item.is_symlink) continue;
        if (options.max_depth && repo_path::depth(item.path) > *options.max_depth) continue;
        if (filter.excluded(item.path)) continue;
        fs.entries.add_stored(entries.slot(i));
    }
    inventory.contents = std::move(contents);
    inventory.max_files = options.max_files;
    inventory.max_depth = options.max_depth;
    inventory.max_file_bytes = options.max_file_bytes;
    return fs;
}

}  // namespace zorvan::fileset
