/*
 * Answers the analysers' questions about a file set, hiding whether its texts come from a walked
 * directory or from caller-supplied contents. Lookups go through the sorted entry table. read_text
 * and size_of either touch the disk or consult the inventory's contents. When a text is missing,
 * they record a FileRequest under requests_mutex, and take_file_requests later hands these out in
 * batches of the lowest pending priority. Const methods still write the mutable incomplete flag,
 * read_problems and the lazily built dirs_by_name index, while wanted_paths and requests are
 * changed only under their own mutexes.
 */
#include "fileset/fileset.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/disk/disk.hpp"
#include "platform/repo_path/repo_path.hpp"

namespace zorvan::fileset {
namespace {

constexpr std::string_view kLfsPrefix = "version https://git-lfs.github.com/spec/v1";
// Ties the prefix to the 42 bytes the header's comment on is_lfs_pointer promises.
static_assert(kLfsPrefix.size() == 42);

}  // namespace

bool FileSet::contains(std::string_view path) const { return entries.find(path) != entries.end(); }

namespace {

// The metadata of a disk entry the walk did not read it for; a file gone
// meanwhile is recorded as the walk would have recorded it.
std::optional<disk::Metadata> disk_metadata(const FileSet& files, const DiskSource& disk, std::string_view path) {
    disk::Metadata meta;
    if (const int err = disk::metadata_of(disk::join(disk.root, path), meta); err != 0) {
        // read_problems and incomplete are mutable, which lets a const query record the failure.
        files.read_problems.push_back({std::string(path), "metadata unavailable: " + disk::error_text(err)});
        files.incomplete = true;
        return std::nullopt;
    }
    return meta;
}

// The bytes of a listed path from the walked directory, or nothing. The
// size the walk left unknown is checked by the read itself.
std::optional<std::string> disk_bytes(const FileSet& files, const DiskSource& disk, std::uint64_t size,
                                      std::string_view path) {
    // kUnknownSize is UINT64_MAX and would always exceed the cap, so only a recorded size can
    // reject the file before any disk access.
    if (size != kUnknownSize && size > kMaxFileBytes) return std::nullopt;
    std::optional<std::string> bytes = disk::read_file_capped(disk::join(disk.root, path), kMaxFileBytes);
    // Tell a file gone or without metadata from one merely unreadable.
    if (!bytes && size == kUnknownSize) disk_metadata(files, disk, path);
    return bytes;
}

}  // namespace

std::optional<std::string> FileSet::read_text(std::string_view path) const {
    const auto it = entries.find(path);
    if (it == entries.end()) return std::nullopt;
    std::optional<std::string> bytes;
    if (const auto* disk = std::get_if<DiskSource>(&source)) {
        // it->second is the size from the walk, possibly kUnknownSize, which lets disk_bytes skip
        // the read for a known oversized file.
        bytes = disk_bytes(*this, *disk, it->second, path);
        if (!bytes) {
            incomplete = true;
            return std::nullopt;
        }
    } else {
        const InventorySource& inv = std::get<InventorySource>(source);
        // The recorded size is checked before the contents map, so an oversized listed file fails
        // even if its text was never supplied.
        if (it->second > inv.max_file_bytes) {
            incomplete = true;
            return std::nullopt;
        }
        const auto content = inv.contents.find(it->first);
        if (content == inv.contents.end()) {
            // A missing text of an ordinary source file is requested only when someone wanted it
            // or a script pattern matches; otherwise the call returns nothing and the set stays
            // complete. Config-like files and non-source files are always requested.
            const bool source_file = is_source_path(path);
            if (source_file && !is_config_like(path)) {
                const bool wanted = inv.wanted_mutex.with([&] { return inv.wanted_paths.count(it->first) > 0; });
                const bool matched = inv.script_discovery && script_pattern_matches(path);
                if (!wanted && !matched) return std::nullopt;
            }
            // A request leaves incomplete untouched: the text may still arrive in a later round.
            record_request(path);
            return std::nullopt;
        }
        // A key mapped to an empty optional means the caller declared the file unavailable.
        if (!content->second || content->second->size() > inv.max_file_bytes) {
            incomplete = true;
            return std::nullopt;
        }
        bytes = std::string(content->second->view());
    }
    // Both sources end here, so disk files and supplied texts face the same LFS and UTF-8 checks.
    if (is_lfs_pointer(*bytes) || !is_valid_utf8(*bytes)) {
        incomplete = true;
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::uint64_t> FileSet::size_of(std::string_view path) const {
    const auto it = entries.find(path);
    if (it == entries.end()) return std::nullopt;
    const auto* disk = std::get_if<DiskSource>(&source);
    // Inventory entries always carry a real size; only a disk entry with kUnknownSize costs a
    // metadata call.
    if (it->second != kUnknownSize || !disk) return it->second;
    const std::optional<disk::Metadata> meta = disk_metadata(*this, *disk, path);
    if (!meta) return std::nullopt;
    // An entry that is no longer a regular file has no size to report and makes the set
    // incomplete.
    if (!meta->regular) {
        incomplete = true;
        return std::nullopt;
    }
    return meta->size;
}

std::uint64_t FileSet::max_file_bytes() const {
    const InventorySource* inv = inventory();
    return inv ? inv->max_file_bytes : kMaxFileBytes;
}

bool FileSet::is_unsupplied(std::string_view path) const {
    const InventorySource* inv = inventory();
    // True only for an inventory entry that is listed, has no key in contents, and was never
    // requested.
    return inv && contains(path) && inv->contents.find(path) == inv->contents.end() && !is_requested(path);
}

std::vector<std::pair<std::string, std::uint64_t>> FileSet::files_under(std::string_view dir) const {
    std::vector<std::pair<std::string, std::uint64_t>> out;
    std::string prefix(dir);
    // The trailing '/' keeps dir "src" from matching "srcx/a"; an empty dir gives an empty prefix,
    // which every entry starts with.
    if (!dir.empty()) prefix.push_back('/');
    // Entries are in byte order, so everything under the prefix is one contiguous run starting at
    // lower_bound.
    for (auto it = entries.lower_bound(prefix); it != entries.end() && it->first.starts_with(prefix); ++it) {
        out.emplace_back(std::string(it->first), it->second);
    }
    return out;
}

std::vector<std::string> FileSet::dirs_containing(std::string_view file_name) const {
    const bool indexed =
        std::find(std::begin(kIndexedNames), std::end(kIndexedNames), file_name) != std::end(kIndexedNames);
    // The first call for any indexed name builds the lists for all of them in one pass; later
    // calls reuse the cache.
    if (indexed && !dirs_by_name) {
        std::map<std::string, std::vector<std::string>, std::less<>> index;
        for (std::string_view name : kIndexedNames) index.emplace(name, std::vector<std::string>{});
        std::array<std::vector<std::string>*, std::size(kIndexedNames)> dirs_of{};
        // std::map nodes never move, so these pointers stay valid while the other lists fill.
        for (std::size_t k = 0; k < dirs_of.size(); ++k) dirs_of[k] = &index.find(kIndexedNames[k])->second;
        // The last bytes of the names: most paths end in none of them and
        // cost no search for their name.
        std::array<bool, 256> last_bytes{};
        for (const std::string_view name : kIndexedNames) last_bytes[static_cast<unsigned char>(name.back())] = true;
        for (const auto& [path, size] : entries) {
            // A path whose last byte ends none of the names cannot match, so it costs one table
            // lookup.
            if (path.empty() || !last_bytes[static_cast<unsigned char>(path.back())]) continue;
            const std::string_view name = repo_path::file_name(path);
            // Lengths first: most entries cost no comparison of bytes.
            for (std::size_t k = 0; k < dirs_of.size(); ++k) {
                if (name.size() != kIndexedNames[k].size() || name != kIndexedNames[k]) continue;
                const std::size_t dir_length = path.size() - name.size();
                // Drops "/name" from the path: "a/b/package.json" has 16 bytes and a 12-byte name,
                // so dir_length is 4 and the kept 3 bytes are "a/b"; a root "package.json" gives
                // "".
                dirs_of[k]->emplace_back(path, 0, dir_length == 0 ? 0 : dir_length - 1);
                break;
            }
        }
        // Byte order of paths is not byte order of directories: "a-b/package.json" sorts before
        // "a/package.json", yet "a" sorts before "a-b".
        for (auto& [name, dirs] : index) std::sort(dirs.begin(), dirs.end());
        dirs_by_name = std::move(index);
    }
    // Returns a copy of the cached list.
    if (indexed) return dirs_by_name->find(file_name)->second;
    std::vector<std::string> out;
    for (const auto& [path, size] : entries) {
        if (repo_path::file_name(path) == file_name)
            out.emplace_back(path, 0, path.size() - file_name.size() - (path.size() > file_name.size()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

void FileSet::want(std::string_view path) const {
    const InventorySource* inv = inventory();
    if (!inv) return;
    // Has no effect for a disk source; read_text consults these paths before requesting a source
    // file.
    inv->wanted_mutex.with([&] { inv->wanted_paths.emplace(path); });
}

bool FileSet::is_requested(std::string_view path) const {
    const InventorySource* inv = inventory();
    if (!inv) return false;
    return inv->requests_mutex.with([&] { return inv->requests.count(path) > 0; });
}

void FileSet::enable_script_discovery() const {
    if (const InventorySource* inv = inventory()) inv->script_discovery = true;
}

void FileSet::widen_source_batch(std::uint64_t n) const {
    const InventorySource* inv = inventory();
    if (!inv) return;
    // Only raises the batch size, so the largest requested width wins.
    inv->requests_mutex.with([&] { inv->source_batch = std::max(inv->source_batch, n); });
}

namespace {

// One pattern against a path, given the path's file name: the file name for
// a pattern without "/", else the whole path.
bool matches_script_pattern(const ScriptPattern& sp, std::string_view path, std::string_view name) {
    const std::string_view subject = sp.basename_only ? name : path;
    // The filter is tried first as a cheap rejection before the full glob match.
    return may_match(sp.filter, subject) && glob::matches(sp.pattern, subject, kScriptPatternOptions);
}

}  // namespace

bool FileSet::script_pattern_matches(std::string_view path) const {
    const InventorySource* inv = inventory();
    if (!inv) return false;
    const std::string_view name = repo_path::file_name(path);
    for (const auto& sp : inv->script_patterns) {
        if (matches_script_pattern(sp, path, name)) return true;
    }
    return false;
}

std::vector<std::string> FileSet::script_candidates(std::string_view dir) const {
    std::vector<std::string> out;
    const InventorySource* inv = inventory();
    if (!inv || !inv->script_discovery || inv->script_patterns.empty()) return out;
    std::string prefix;
    // Both "" and "." mean the repository root, which needs no prefix.
    if (!dir.empty() && dir != ".") {
        prefix.assign(dir);
        prefix.push_back('/');
    }
    // The source files under dir, in path order, looked up once for all
    // patterns. A path joins the result with the first pattern matching it.
    struct Source {
        std::string_view path;
        std::string_view name;
        bool taken = false;
    };
    std::vector<Source> sources;
    for (auto it = entries.lower_bound(prefix); it != entries.end() && it->first.starts_with(prefix); ++it) {
        if (is_source_path(it->first)) sources.push_back({it->first, repo_path::file_name(it->first)});
    }
    // Patterns form the outer loop, so results are grouped by pattern order and in path order
    // within each group; taken keeps a path from appearing twice.
    for (const auto& sp : inv->script_patterns) {
        for (Source& source : sources) {
            if (source.taken || !matches_script_pattern(sp, source.path, source.name)) continue;
            source.taken = true;
            out.emplace_back(source.path);
        }
    }
    return out;
}

void FileSet::record_request(std::string_view path) const {
    const InventorySource* inv = inventory();
    if (!inv) return;
    inv->requests_mutex.with([&] {
        // The first request for a path stands; a repeat neither reclassifies nor duplicates it.
        if (inv->requests.find(path) != inv->requests.end()) return;
        std::string key(path);
        auto [reason, priority] = classify_request(path);
        inv->requests.emplace(key, FileRequest{key, std::move(reason), priority});
    });
}

bool FileSet::has_pending_ignore_requests() const {
    const InventorySource* inv = inventory();
    if (!inv) return false;
    return inv->requests_mutex.with([&] {
        return std::any_of(inv->requests.begin(), inv->requests.end(),
                           [](const auto& r) { return r.second.priority == 0; });
    });
}

std::vector<FileRequest> FileSet::take_file_requests() const {
    std::vector<FileRequest> out;
    const InventorySource* inv = inventory();
    if (!inv) return out;
    inv->requests_mutex.with([&] {
        const auto& requests = inv->requests;
        if (requests.empty()) return;
        std::uint32_t m = UINT32_MAX;
        for (const auto& [path, r] : requests) m = std::min(m, r.priority);
        // Only the most urgent tier is returned. With pending priorities {10, 40}, m is 10 and the
        // batch is 64; when only script hints (40) remain, the batch is source_batch, 16 unless
        // widened.
        const std::uint64_t batch = m < 40 ? 64 : inv->source_batch;
        std::uint64_t budget = UINT64_MAX;
        if (inv->max_files) {
            std::uint64_t count = 0;
            for (const auto& [path, content] : inv->contents) {
                // Supplied contents within max_depth count against max_files, declared-unavailable
                // ones included.
                if (!inv->max_depth || repo_path::depth(path) <= *inv->max_depth) ++count;
            }
            if (count >= *inv->max_files) {
                incomplete = true;
                return;
            }
            // For example, max_files 100 with 97 counted leaves a budget of 3, so the limit is
            // min(64, 3) = 3.
            budget = *inv->max_files - count;
        }
        const std::uint64_t limit = std::min(batch, budget);
        // Requests are keyed by path, so a batch takes the lowest-priority paths in path order.
        for (const auto& [path, r] : requests) {
            if (out.size() >= limit) break;
            if (r.priority == m) out.push_back(r);
        }
    });
    return out;
}

bool is_source_path(std::string_view path) {
    const auto dot = path.rfind('.');
    // "a/b.ts" yields "ts"; a path without any dot is compared whole. The match is case-sensitive.
    const std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
    static constexpr std::string_view kExts[] = {"py", "pyw", "js", "jsx", "ts", "tsx", "mjs", "cjs", "mts", "cts"};
    return std::find(std::begin(kExts), std::end(kExts), ext) != std::end(kExts);
}

bool is_config_like(std::string_view path) {
    const std::string_view name = repo_path::file_name(path);
    // Config-like names bypass the wanted-or-matched gate in read_text.
    return name == "manage.py" || name == "setup.py" || name.find(".config.") != std::string_view::npos;
}

bool is_lfs_pointer(std::string_view bytes) { return bytes.starts_with(kLfsPrefix); }

bool is_valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    // An empty string leaves both words zero and is accepted.
    if (n <= 16) {
        // The usual file name: ASCII, told in two words that may overlap.
        std::uint64_t first = 0, last = 0;
        // For 8 to 16 bytes, the two 8-byte loads overlap and together cover every byte.
        if (n >= 8) {
            std::memcpy(&first, p, 8);
            std::memcpy(&last, p + n - 8, 8);
        } else if (n > 0) {
            std::memcpy(&first, p, n);
        }
        // Any high bit falls through to the full check below.
        if (((first | last) & 0x8080808080808080ULL) == 0) return true;
    }
    std::size_t i = 0;
    while (i < n) {
        // ASCII fast path, thirty-two bytes at a time, then eight.
        while (i + 32 <= n) {
            std::uint64_t w[4];
            std::memcpy(w, p + i, 32);
            if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) break;
            i += 32;
        }
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (w & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        // Starting at 0xC2 rejects overlong two-byte forms, and stopping at 0xF4 rejects lead
        // bytes beyond U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6U) | (p[i + k] & 0x3FU);
        }
        // Rejects overlong three- and four-byte forms, values above U+10FFFF, and surrogates: ED
        // A0 80 decodes to 0xD800 and fails.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

// Lower priorities are handed out first by take_file_requests.
std::pair<std::string, std::uint32_t> classify_request(std::string_view path) {
    const std::string_view name = repo_path::file_name(path);
    if (name == "Pipfile" || name == "setup.py" || name == "setup.cfg" || name == "package.json" ||
        name == "pyproject.toml" || name == "pnpm-workspace.yaml") {
        return {"application manifest", 10};
    }
    if (name == ".gitignore") return {"ignore rules", 0};
    // The size test admits "requirements.txt" and "requirements-dev.txt" alike.
    if (name.size() >= 12 && name.starts_with("requirements") && name.ends_with(".txt")) {
        return {"application manifest", 10};
    }
    // The search includes the leading '/', so it matches only when requirements is not the first
    // path component.
    if (path.find("/requirements/") != std::string_view::npos && name.size() > 3 && name.ends_with(".txt")) {
        return {"application manifest", 10};
    }
    if (name == ".nvmrc" || name == ".node-version" || name == ".python-version" || name == ".tool-versions") {
        return {"runtime metadata", 20};
    }
    // Source files get the lowest urgency, 40; any other file gets 30.
    if (is_source_path(path)) return {"script discovery hint", 40};
    return {"application configuration", 30};
}

}  // namespace zorvan::fileset
