// The whole-pipeline fuzz target: the input describes a small repository,
// which is analysed through the inventory protocol to completion, with all
// contents at once, and as a directory tree through scan.
//
// Input: lines before the first file header are script patterns (the
// "script_patterns" hint, at most four). A line "@@ PATH" starts a file whose
// content is the following lines up to the next header; "@@? PATH" starts a
// file whose content the caller cannot supply (answered with no content when
// requested). Paths that are no repository paths, that pass through ".git",
// or that clash with another file's directory are left out.
//
// Invariants:
// - every result renders as JSON that parses and re-serialises to the same text;
// - a request names a file of the inventory, and no path is requested twice;
// - the protocol ends, and a result with every content supplied asks for nothing;
// - the inventory materialised as a directory tree gives the same
//   applications through scan, when the inventory answer is complete.
#include "pipeline_target.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "driver.hpp"
#include "fileset/fileset.hpp"
#include "fileset/inventory.hpp"
#include "model/json.hpp"

namespace {

constexpr std::size_t kMaxFiles = 16;
constexpr std::size_t kMaxComponents = 8;
constexpr std::size_t kMaxComponentBytes = 64;

std::string_view current_input;

[[noreturn]] void broken(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "invariant broken: %s\n%s\n-- input:\n", what, detail.c_str());
    std::fwrite(current_input.data(), 1, current_input.size(), stderr);
    std::abort();
}

struct Repo {
    std::vector<std::string> patterns;
    std::map<std::string, std::string> files;  // path -> content
    std::set<std::string> withheld;
};

bool usable_path(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return false;
    if (!zorvan::fileset::is_valid_utf8(path)) return false;
    std::size_t components = 0;
    for (std::size_t start = 0;; ++components) {
        const std::size_t slash = path.find('/', start);
        const std::string_view comp = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (comp.empty() || comp == "." || comp == ".." || comp == ".git" || comp.size() > kMaxComponentBytes ||
            comp.find('\0') != std::string_view::npos) {
            return false;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return components < kMaxComponents;
}

// True when one path is a directory of the other: both cannot be files.
bool clashes(const std::map<std::string, std::string>& files, const std::string& path) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (files.count(path.substr(0, slash))) return true;
    }
    const auto below = files.lower_bound(path + "/");
    return below != files.end() && below->first.compare(0, path.size() + 1, path + "/") == 0;
}

Repo read_repo(std::string_view text) {
    Repo repo;
    std::string* content = nullptr;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        const bool last = end == text.size();
        if (line.substr(0, 2) == "@@") {
            const bool withheld = line.substr(2, 1) == "?";
            std::string_view rest = line.substr(withheld ? 3 : 2);
            if (rest.substr(0, 1) == " ") rest.remove_prefix(1);
            const std::string path(rest);
            content = nullptr;
            if (repo.files.size() < kMaxFiles && usable_path(path) && !repo.files.count(path) &&
                !clashes(repo.files, path)) {
                content = &repo.files[path];
                if (withheld) repo.withheld.insert(path);
            }
        } else if (content) {
            content->append(line);
            if (!last) content->push_back('\n');
        } else if (repo.files.empty() && repo.patterns.size() < 4 && !line.empty() &&
                   zorvan::fileset::is_valid_utf8(line)) {
            repo.patterns.emplace_back(line);
        }
        at = end + 1;
    }
    return repo;
}

void check_json(const zorvan::ScanResult& result) {
    const std::string text = zorvan::to_canonical_json(result);
    const auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    if (parsed.is_discarded()) broken("result JSON does not parse", text);
    std::string again;
    try {
        again = parsed.dump();
    } catch (const nlohmann::json::exception& e) {
        broken("result JSON does not re-serialise", e.what());
    }
    if (again != text) broken("result JSON does not re-serialise to the same text", text + "\n" + again);
}

std::string applications_json(const zorvan::ScanResult& result) {
    zorvan::ScanResult only;
    only.applications = result.applications;
    only.workspace = result.workspace;
    return zorvan::to_canonical_json(only);
}

// The analysis of an inventory whose every content is supplied.
zorvan::ScanResult analyze_all(const std::vector<zorvan::fileset::InventoryEntry>& entries,
                               const zorvan::fileset::ContentMap& all,
                               const zorvan::fileset::InventoryOptions& options) {
    auto built = zorvan::fileset::build_inventory_file_set(entries, all, options);
    const zorvan::ScanResult full =
        zorvan::run_inventory_analysis(std::get<zorvan::fileset::FileSet>(built), true, true, true);
    check_json(full);
    if (!full.file_requests.empty()) broken("request for supplied content", full.file_requests.front().path);
    return full;
}

// A directory of our own, emptied before each use.
const std::filesystem::path& scratch_dir() {
    static const std::filesystem::path dir = [] {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string name = std::string(base) + "/zorvan-fuzz-" + std::to_string(getpid()) + "-XXXXXX";
        if (!mkdtemp(name.data())) broken("cannot create a scratch directory");
        std::atexit([] { std::filesystem::remove_all(scratch_dir()); });
        return std::filesystem::path(name);
    }();
    return dir;
}

bool materialise(const Repo& repo, const std::filesystem::path& root) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root, ec))
        std::filesystem::remove_all(entry.path(), ec);
    for (const auto& [path, content] : repo.files) {
        const std::filesystem::path full = root / path;
        std::filesystem::create_directories(full.parent_path(), ec);
        std::ofstream out(full, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out) return false;
    }
    return true;
}

}  // namespace

void fuzz_pipeline(std::string_view text) {
    current_input = text;
    const Repo repo = read_repo(text);
    if (repo.files.empty()) return;
    std::vector<zorvan::fileset::InventoryEntry> entries;
    for (const auto& [path, content] : repo.files) entries.push_back({path, content.size(), false});
    zorvan::fileset::InventoryOptions options;
    options.script_patterns = repo.patterns;

    // The protocol, one batch of requests at a time.
    zorvan::fileset::ContentMap supplied;
    std::set<std::string> requested;
    for (std::size_t round = 0;; ++round) {
        if (round > entries.size() + 1) broken("the protocol does not end");
        auto built = zorvan::fileset::build_inventory_file_set(entries, supplied, options);
        if (const auto* message = std::get_if<std::string>(&built)) {
            // A pattern the hint rejects; paths were filtered above.
            if (message->empty()) broken("empty inventory rejection");
            if (options.script_patterns.empty()) broken("inventory of valid paths rejected", *message);
            return;
        }
        const zorvan::ScanResult result =
            zorvan::run_inventory_analysis(std::get<zorvan::fileset::FileSet>(built), true, true, true);
        check_json(result);
        if (result.file_requests.empty()) break;
        for (const zorvan::FileRequest& request : result.file_requests) {
            const auto file = repo.files.find(request.path);
            if (file == repo.files.end()) broken("request outside the inventory", request.path);
            if (!requested.insert(request.path).second) broken("request repeats", request.path);
            if (repo.withheld.count(request.path)) {
                supplied[request.path] = std::nullopt;
            } else {
                supplied[request.path] = file->second;
            }
        }
    }

    // Every content at once, with the same hint. (A protocol that ends
    // "complete" may still find less than this: where FastAPI is not
    // declared, modules below an application's top level are not asked for,
    // so the two are not compared.)
    zorvan::fileset::ContentMap all;
    for (const auto& [path, content] : repo.files) all[path] = content;
    const zorvan::ScanResult full = analyze_all(entries, all, options);

    // The same repository on disk, against the inventory without hints (a
    // directory scan takes none). Only a complete inventory answer is
    // compared: with every content supplied, an answer the analysis itself
    // calls partial may miss what the scan finds.
    if (!materialise(repo, scratch_dir())) return;
    const zorvan::ScanResult scanned = zorvan::run_scan(scratch_dir().string(), zorvan::ScanOptions{});
    check_json(scanned);
    const zorvan::ScanResult plain = options.script_patterns.empty() ? full : analyze_all(entries, all, {});
    if (plain.completeness == "complete" && applications_json(scanned) != applications_json(plain)) {
        broken("scan and analyze differ", applications_json(scanned) + "\n" + applications_json(plain));
    }
}
