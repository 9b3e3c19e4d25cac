// The in-memory model of the repository every analyser reads. Built once per
// call, either by the directory walk (a disk source) or from the caller's
// inventory (an inventory source), then lent by const reference to the
// analysers. The analysers never ask which source they read: every
// difference between the two is an operation of the file set. Only the
// incompleteness flag, the wanted paths, the requests and the
// script-discovery flag change after the build; the last three only for an
// inventory source.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fileset/entry_table.hpp"
#include "fileset/script_pattern.hpp"
#include "internal_error.hpp"
#include "model/records.hpp"
#include "platform/glob/glob.hpp"

namespace zorvan::fileset {

inline constexpr std::uint64_t kMaxFileBytes = 2097152;
// The size of a disk-source entry whose metadata the walk did not need: it is
// read from the file when asked for (size_of) or when the file is read.
inline constexpr std::uint64_t kUnknownSize = UINT64_MAX;

// What a problem met while building a file set stands for: the scan root
// itself could not be had (the result reports ZR800), or one entry had to be
// left out (ZR801).
enum class FileProblemKind : std::uint8_t { EntryOmitted, ScanRootUnavailable };

struct FileProblem {
    std::string path;
    std::string message;
    FileProblemKind kind = FileProblemKind::EntryOmitted;
    bool operator==(const FileProblem&) const = default;
};

struct ScriptPattern {
    glob::Pattern pattern;
    bool basename_only = false;
    ScriptPatternFilter filter;  // made from pattern; the default one passes everything
};

// A mutex that refuses to be taken again once an operation failed while
// holding it: the data it guards may then be half-updated.
class GuardedMutex {
public:
    GuardedMutex() = default;
    // A moved-to mutex is a fresh one: file sets are moved only while one
    // thread holds them.
    GuardedMutex(GuardedMutex&& other) noexcept : poisoned_(other.poisoned_) {}
    GuardedMutex& operator=(GuardedMutex&&) = delete;

    template <typename F>
    decltype(auto) with(F&& f) const;

private:
    mutable std::mutex mutex_;
    mutable bool poisoned_ = false;
};

// The bytes of a file the caller supplied: a string of its own, or a view
// of bytes the caller keeps alive and unchanged while the file set lives
// (a long text is then not copied).
class Content {
public:
    Content(std::string bytes) : bytes_(std::move(bytes)) {}    // NOLINT(google-explicit-constructor)
    Content(const char* bytes) : bytes_(std::string(bytes)) {}  // NOLINT(google-explicit-constructor)
    static Content borrowed(std::string_view bytes) {
        Content content{std::string()};
        content.bytes_ = bytes;
        return content;
    }
    std::string_view view() const {
        return std::visit([](const auto& bytes) { return std::string_view(bytes); }, bytes_);
    }
    std::size_t size() const { return view().size(); }

private:
    std::variant<std::string, std::string_view> bytes_;
};

// Contents map of inventory mode: absent value = declared unavailable.
using ContentMap = std::map<std::string, std::optional<Content>, std::less<>>;

// The texts of a disk-mode file set: the files below the walked directory.
struct DiskSource {
    std::string root;  // the walked directory
};

// The texts of an inventory-mode file set: the contents the caller supplied,
// and the requests for those still missing.
struct InventorySource {
    std::optional<std::uint64_t> max_files;
    std::optional<std::uint64_t> max_depth;
    std::vector<ScriptPattern> script_patterns;
    ContentMap contents;
    std::uint64_t max_file_bytes = kMaxFileBytes;
    mutable bool script_discovery = false;
    // Most source-file requests one batch holds: 16, raised by an entrypoint
    // search that wants a whole tier of modules at once.
    mutable std::uint64_t source_batch = 16;                           // behind requests_mutex
    mutable std::set<std::string, std::less<>> wanted_paths;           // behind wanted_mutex
    mutable std::map<std::string, FileRequest, std::less<>> requests;  // behind requests_mutex
    GuardedMutex wanted_mutex;
    GuardedMutex requests_mutex;
};

struct FileSet {
    std::variant<DiskSource, InventorySource> source;
    EntryTable entries;  // path -> size (or kUnknownSize), byte-wise order
    std::vector<FileProblem> problems;
    // Disk source: files whose metadata turned out unavailable when they were
    // read ("metadata unavailable: ..."), as the walk would have reported
    // them had it read their metadata. Written like `incomplete`.
    mutable std::vector<FileProblem> read_problems;
    bool budget_exceeded = false;
    mutable bool incomplete = false;

    // The manifest names the analysers ask dirs_containing about, indexed
    // together in one pass over the entries on first use. Like `incomplete`,
    // written only by the thread that runs the analysis.
    static constexpr std::string_view kIndexedNames[] = {
        "package.json", "pnpm-workspace.yaml", "pyproject.toml", "requirements.txt", "Pipfile", "setup.py"};
    mutable std::optional<std::map<std::string, std::vector<std::string>, std::less<>>> dirs_by_name;

    // The inventory source, or nullptr for a disk source.
    const InventorySource* inventory() const { return std::get_if<InventorySource>(&source); }
    InventorySource* inventory() { return std::get_if<InventorySource>(&source); }

    bool contains(std::string_view path) const;
    // The size of an entry: as recorded, or (disk source, kUnknownSize) read
    // from the file now. Nothing when there is no such entry or its metadata
    // is unavailable (then recorded in read_problems, and the set is
    // incomplete).
    std::optional<std::uint64_t> size_of(std::string_view path) const;
    std::optional<std::string> read_text(std::string_view path) const;
    // The largest text read_text hands out.
    std::uint64_t max_file_bytes() const;
    // A listed path whose text was neither supplied nor requested (inventory
    // source only): nobody has looked at it.
    bool is_unsupplied(std::string_view path) const;
    // Entries strictly below dir ("" = every entry), ascending.
    std::vector<std::pair<std::string, std::uint64_t>> files_under(std::string_view dir) const;
    // Directories holding an entry named file_name ("" for the root), ascending.
    std::vector<std::string> dirs_containing(std::string_view file_name) const;
    void want(std::string_view path) const;
    bool is_requested(std::string_view path) const;
    void enable_script_discovery() const;
    // Lets one batch of source-file requests hold up to n paths (inventory mode).
    void widen_source_batch(std::uint64_t n) const;
    std::vector<std::string> script_candidates(std::string_view dir) const;
    bool has_pending_ignore_requests() const;
    std::vector<FileRequest> take_file_requests() const;

    // Records a request for path unless one is already pending (inventory source).
    void record_request(std::string_view path) const;
    // Whether some script pattern matches path.
    bool script_pattern_matches(std::string_view path) const;
};

bool is_source_path(std::string_view path);
bool is_config_like(std::string_view path);
// The first 42 bytes of a Git LFS pointer file.
bool is_lfs_pointer(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Request reason and priority by file name (inventory mode).
std::pair<std::string, std::uint32_t> classify_request(std::string_view path);

template <typename F>
decltype(auto) GuardedMutex::with(F&& f) const {
    std::unique_lock lock(mutex_);
    if (poisoned_) throw InternalError("lock poisoned");
    try {
        return f();
    } catch (...) {
        poisoned_ = true;
        throw;
    }
}

}  // namespace zorvan::fileset
