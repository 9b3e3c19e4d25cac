#include "fileset/fileset.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zorvan {
namespace {

constexpr std::string_view kLfsPrefix = "version https://git-lfs.github.com/spec/v1";
static_assert(kLfsPrefix.size() == 42);

bool has_prefix(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool has_suffix(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string disk_path(const std::string& root, std::string_view path) {
    std::string out = root;
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(path);
    return out;
}

}  // namespace

FileSet::FileSet(FileSet&& other) noexcept
    : mode(other.mode),
      root(std::move(other.root)),
      entries(std::move(other.entries)),
      problems(std::move(other.problems)),
      budget_exceeded(other.budget_exceeded),
      incomplete(other.incomplete),
      max_files(other.max_files),
      max_depth(other.max_depth),
      script_patterns(std::move(other.script_patterns)),
      contents(std::move(other.contents)),
      max_file_bytes(other.max_file_bytes),
      script_discovery(other.script_discovery),
      wanted_paths(std::move(other.wanted_paths)),
      requests(std::move(other.requests)),
      dirs_by_name(std::move(other.dirs_by_name)) {}

bool FileSet::contains(std::string_view path) const {
    return entries.find(path) != entries.end();
}

std::optional<std::string> FileSet::read_text(std::string_view path) const {
    const auto it = entries.find(path);
    if (it == entries.end()) return std::nullopt;
    std::optional<std::string> bytes;
    if (mode == FileSetMode::Disk) {
        if (it->second > kMaxFileBytes) {
            incomplete = true;
            return std::nullopt;
        }
        bytes = read_file_capped(disk_path(root, path));
        if (!bytes) {
            incomplete = true;
            return std::nullopt;
        }
    } else {
        if (it->second > max_file_bytes) {
            incomplete = true;
            return std::nullopt;
        }
        const auto content = contents.find(it->first);
        if (content == contents.end()) {
            const bool source = is_source_path(path);
            if (source && !is_config_like(path)) {
                const bool wanted = wanted_mutex.with([&] { return wanted_paths.count(it->first) > 0; });
                const bool matched = script_discovery && script_pattern_matches(path);
                if (!wanted && !matched) return std::nullopt;
            }
            record_request(path);
            return std::nullopt;
        }
        if (!content->second || content->second->size() > max_file_bytes) {
            incomplete = true;
            return std::nullopt;
        }
        bytes = *content->second;
    }
    if (is_lfs_pointer(*bytes) || !is_valid_utf8(*bytes)) {
        incomplete = true;
        return std::nullopt;
    }
    return bytes;
}

std::vector<std::pair<std::string, std::uint64_t>> FileSet::files_under(std::string_view dir) const {
    std::vector<std::pair<std::string, std::uint64_t>> out;
    if (dir.empty()) {
        out.assign(entries.begin(), entries.end());
        return out;
    }
    std::string prefix(dir);
    prefix.push_back('/');
    for (auto it = entries.lower_bound(prefix); it != entries.end() && has_prefix(it->first, prefix); ++it) {
        out.emplace_back(*it);
    }
    return out;
}

std::vector<std::string> FileSet::dirs_containing(std::string_view file_name) const {
    const bool indexed = std::find(std::begin(kIndexedNames), std::end(kIndexedNames), file_name) != std::end(kIndexedNames);
    if (indexed && !dirs_by_name) {
        std::map<std::string, std::vector<std::string>, std::less<>> index;
        for (std::string_view name : kIndexedNames) index.emplace(name, std::vector<std::string>{});
        for (const auto& [path, size] : entries) {
            const std::string_view name = file_name_of(path);
            const auto slot = index.find(name);
            if (slot == index.end()) continue;
            const std::size_t dir_length = path.size() - name.size();
            slot->second.emplace_back(path, 0, dir_length == 0 ? 0 : dir_length - 1);
        }
        for (auto& [name, dirs] : index) std::sort(dirs.begin(), dirs.end());
        dirs_by_name = std::move(index);
    }
    if (indexed) return dirs_by_name->find(file_name)->second;
    std::vector<std::string> out;
    for (const auto& [path, size] : entries) {
        if (file_name_of(path) == file_name) out.emplace_back(path, 0, path.size() - file_name.size() - (path.size() > file_name.size()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

void FileSet::want(std::string_view path) const {
    if (mode != FileSetMode::Inventory) return;
    wanted_mutex.with([&] { wanted_paths.emplace(path); });
}

bool FileSet::is_requested(std::string_view path) const {
    if (mode != FileSetMode::Inventory) return false;
    return requests_mutex.with([&] { return requests.count(path) > 0; });
}

void FileSet::enable_script_discovery() const {
    if (mode == FileSetMode::Inventory) script_discovery = true;
}

namespace {

// One pattern against a path, given the path's file name: the file name for
// a pattern without "/", else the whole path.
bool matches_script_pattern(const ScriptPattern& sp, std::string_view path, std::string_view name) {
    const std::string_view subject = sp.basename_only ? name : path;
    return may_match(sp.filter, subject) && glob::matches(sp.pattern, subject, kScriptPatternOptions);
}

}  // namespace

bool FileSet::script_pattern_matches(std::string_view path) const {
    const std::string_view name = file_name_of(path);
    for (const auto& sp : script_patterns) {
        if (matches_script_pattern(sp, path, name)) return true;
    }
    return false;
}

std::vector<std::string> FileSet::script_candidates(std::string_view dir) const {
    std::vector<std::string> out;
    if (mode != FileSetMode::Inventory || !script_discovery || script_patterns.empty()) return out;
    std::string prefix;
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
    for (auto it = entries.lower_bound(prefix); it != entries.end() && has_prefix(it->first, prefix); ++it) {
        if (is_source_path(it->first)) sources.push_back({it->first, file_name_of(it->first)});
    }
    for (const auto& sp : script_patterns) {
        for (Source& source : sources) {
            if (source.taken || !matches_script_pattern(sp, source.path, source.name)) continue;
            source.taken = true;
            out.emplace_back(source.path);
        }
    }
    return out;
}

void FileSet::record_request(std::string_view path) const {
    if (mode != FileSetMode::Inventory) return;
    requests_mutex.with([&] {
        if (requests.find(path) != requests.end()) return;
        std::string key(path);
        auto [reason, priority] = classify_request(path);
        requests.emplace(key, FileRequest{key, std::move(reason), priority});
    });
}

bool FileSet::has_pending_ignore_requests() const {
    if (mode != FileSetMode::Inventory) return false;
    return requests_mutex.with([&] {
        return std::any_of(requests.begin(), requests.end(), [](const auto& r) { return r.second.priority == 0; });
    });
}

std::vector<FileRequest> FileSet::take_file_requests() const {
    std::vector<FileRequest> out;
    if (mode != FileSetMode::Inventory) return out;
    requests_mutex.with([&] {
        if (requests.empty()) return;
        std::uint32_t m = UINT32_MAX;
        for (const auto& [path, r] : requests) m = std::min(m, r.priority);
        const std::uint64_t batch = m < 40 ? 64 : 16;
        std::uint64_t budget = UINT64_MAX;
        if (max_files) {
            std::uint64_t count = 0;
            for (const auto& [path, content] : contents) {
                if (!max_depth || path_depth(path) <= *max_depth) ++count;
            }
            if (count >= *max_files) {
                incomplete = true;
                return;
            }
            budget = *max_files - count;
        }
        const std::uint64_t limit = std::min(batch, budget);
        for (const auto& [path, r] : requests) {
            if (out.size() >= limit) break;
            if (r.priority == m) out.push_back(r);
        }
    });
    return out;
}

std::optional<std::string> read_file_capped(const std::string& fs_path) {
    // A path holding a NUL names no file.
    if (fs_path.find('\0') != std::string::npos) return std::nullopt;
    int fd;
    do {
        fd = ::open(fs_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    std::string out;
    constexpr std::size_t kLimit = kMaxFileBytes + 1;
    constexpr std::size_t kProbe = 4096;
    constexpr std::size_t kMaxChunk = 1024 * 1024;
    // The buffer grows by zero-filled chunks, so the first one is sized to
    // the file (plus one byte to meet its end) when its size is known, and
    // the read after a short one only probes for the end.
    std::size_t chunk = 64 * 1024;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
        chunk = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size) + 1, kLimit));
    }
    bool ok = true;
    while (out.size() < kLimit) {
        const std::size_t want = std::min(chunk, kLimit - out.size());
        const std::size_t old = out.size();
        out.resize(old + want);
        const ssize_t n = ::read(fd, out.data() + old, want);
        if (n < 0) {
            out.resize(old);
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        out.resize(old + static_cast<std::size_t>(n));
        if (n == 0) break;
        chunk = static_cast<std::size_t>(n) < want ? kProbe : std::min(chunk * 2, kMaxChunk);
    }
    ::close(fd);
    if (!ok || out.size() > kMaxFileBytes) return std::nullopt;
    return out;
}

bool is_source_path(std::string_view path) {
    const auto dot = path.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
    static constexpr std::string_view kExts[] = {"py", "pyw", "js", "jsx", "ts", "tsx", "mjs", "cjs", "mts", "cts"};
    return std::find(std::begin(kExts), std::end(kExts), ext) != std::end(kExts);
}

bool is_config_like(std::string_view path) {
    const std::string_view name = file_name_of(path);
    return name == "manage.py" || name == "setup.py" || name.find(".config.") != std::string_view::npos;
}

bool is_lfs_pointer(std::string_view bytes) { return has_prefix(bytes, kLfsPrefix); }

bool is_valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        // ASCII fast path, eight bytes at a time.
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
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

std::string_view file_name_of(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::size_t path_depth(std::string_view path) {
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
}

std::string join_repo_path(std::string_view dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    std::string out(dir);
    out.push_back('/');
    out.append(name);
    return out;
}

std::pair<std::string, std::uint32_t> classify_request(std::string_view path) {
    const std::string_view name = file_name_of(path);
    if (name == "Pipfile" || name == "setup.py" || name == "setup.cfg" || name == "package.json" ||
        name == "pyproject.toml" || name == "pnpm-workspace.yaml") {
        return {"application manifest", 10};
    }
    if (name == ".gitignore") return {"ignore rules", 0};
    if (name.size() >= 12 && has_prefix(name, "requirements") && has_suffix(name, ".txt")) {
        return {"application manifest", 10};
    }
    if (path.find("/requirements/") != std::string_view::npos && name.size() > 3 && has_suffix(name, ".txt")) {
        return {"application manifest", 10};
    }
    if (name == ".nvmrc" || name == ".node-version" || name == ".python-version" || name == ".tool-versions") {
        return {"runtime metadata", 20};
    }
    if (is_source_path(path)) return {"script discovery hint", 40};
    return {"application configuration", 30};
}

}  // namespace zorvan
