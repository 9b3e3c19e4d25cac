/*
 * Collects the declared dependencies of requirements files. read_requirements_files builds one
 * Reader per call and runs read_file on each given path at depth 0. The Reader carries the result
 * list, the visited set, the per-call limit and an optional budget shared between calls. read_file
 * charges the file's size before reading it, joins continuation lines, then walks the lines:
 * includes recurse one level deeper relative to the including file's directory, option lines count
 * only through an "#egg=" name, and other lines go through add_requirement, which charges one
 * dependency per kept record. A top-level file whose comment header marks it as a lock export is
 * recorded instead of parsed.
 */
#include "ecosystems/python/manifest/requirements_files.hpp"

#include <set>

#include "ecosystems/python/manifest/requirement.hpp"
#include "platform/repo_path/repo_path.hpp"
#include "platform/text/text.hpp"

namespace zorvan::python {
namespace {

// Holds the state of one call, shared by every recursive read_file.
struct Reader {
    const fileset::FileSet& files;
    std::size_t limit;
    RequirementsBudget* budget;
    // May be null; lock exports are then parsed like any other file.
    std::vector<std::string>* lock_exports;
    // Normalised paths already seen. A path is inserted before its file is sized or read, so a
    // file that fails is not retried, and include loops end.
    std::set<std::string, std::less<>> visited;
    std::vector<DeclaredDep> out;
    // With a limit of 0, nothing is read at all.
    bool full() const { return out.size() >= limit || (budget && budget->exhausted); }
    // Only reached with a non-null budget. Both charge_bytes and add_requirement check for it
    // first.
    void exhaust() {
        budget->exhausted = true;
        files.incomplete = true;
    }
    // Charges a file of `size` bytes; false when the budget cannot pay.
    bool charge_bytes(std::uint64_t size) {
        if (!budget) return true;
        // A file of exactly the remaining size is still paid. With 100 bytes left, a 100-byte file
        // leaves 0, and any later non-empty file exhausts the budget. An empty file is always
        // paid.
        if (size > budget->bytes) {
            exhaust();
            return false;
        }
        budget->bytes -= static_cast<std::size_t>(size);
        return true;
    }
};

// Rejected text costs nothing. With one dependency left, the next accepted requirement is kept and
// brings the count to 0. The one after that exhausts the budget and is dropped.
void add_requirement(Reader& r, std::string_view text, const std::string& group, const std::string& path) {
    auto dep = parse_requirement(text, group, path);
    if (!dep) return;
    if (r.budget) {
        if (r.budget->dependencies == 0) {
            r.exhaust();
            return;
        }
        --r.budget->dependencies;
    }
    r.out.push_back(std::move(*dep));
}

// Backslash-LF pairs become a single space.
std::string join_continuations(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += ' ';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Given paths start at depth 0, so with the limit at 6 files at depths 0 to 5 are read.
void read_file(Reader& r, std::string_view raw_path, int depth) {
    if (depth >= kMaxRequirementsDepth || r.full()) return;
    // Normalised first, so "a/../b.txt" and "b.txt" count as the same visited file.
    std::string path = repo_path::normalise(raw_path).path;
    if (r.visited.count(path) != 0) return;
    r.visited.insert(path);
    // The declared size is known before reading: a file the budget cannot
    // pay for is not read at all.
    const std::optional<std::uint64_t> size = r.files.size_of(path);
    // A path with no known size is skipped unread.
    if (!size || !r.charge_bytes(*size)) return;
    const std::optional<std::string> text = r.files.read_text(path);
    if (!text) return;
    // Only top-level files are checked, so an included lock export is parsed as ordinary
    // requirements. Its bytes are charged either way.
    if (depth == 0 && r.lock_exports && is_lock_export(*text)) {
        r.lock_exports->push_back(path);
        return;
    }
    // A root-level file has an empty parent, so its includes are joined against the root.
    const std::size_t slash = path.rfind('/');
    const std::string_view parent =
        slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
    // Taken from this file's own path, so an included file gets its own group.
    const std::string group = requirements_group(path);
    const std::string joined = join_continuations(*text);

    // Splits the joined text, so a continued requirement arrives as one line.
    for (std::string_view line : text::split_lines(joined)) {
        if (r.full()) return;
        // Only a space followed by "#" starts a comment. "flask==2.0 # web" becomes "flask==2.0",
        // while "#egg=" inside a word survives.
        const std::size_t comment = line.find(" #");
        if (comment != std::string_view::npos) line = line.substr(0, comment);
        line = text::trim(line);
        if (line.empty() || line.front() == '#') continue;
        std::string_view target;
        bool include = false;
        // Exactly one space after "-r" is required. "-rfile" or "-r" followed by a tab falls
        // through to the option branch below.
        if (line.size() >= 3 && line.starts_with("-r ")) {
            target = line.substr(3);
            include = true;
        } else if (line.size() >= 14 && line.starts_with("--requirement ")) {
            target = line.substr(14);
            include = true;
        }
        if (include) {
            target = text::trim(target);
            std::string next = repo_path::join(parent, target);
            // The included file's dependencies are appended at this point, keeping file order.
            read_file(r, next, depth + 1);
            continue;
        }
        // Example: "-e ./src#egg=pkg&subdirectory=a" yields "pkg". The name ends at the first "&"
        // or space.
        if (line.front() == '-') {
            const std::size_t egg = line.find("#egg=");
            if (egg == std::string_view::npos) continue;
            std::string_view name = line.substr(egg + 5);
            name = name.substr(0, name.find_first_of("& "));
            add_requirement(r, name, group, path);
            continue;
        }
        add_requirement(r, line, group, path);
    }
}

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

// Splits the final path component into runs of ASCII letters and digits and lowers them.
// "requirements-dev.txt" gives "requirements", "dev", "txt", so the result is
// "group:requirements-dev.txt". "devtools.txt" stays "project".
std::string requirements_group(std::string_view normalized_path) {
    const std::size_t slash = normalized_path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? normalized_path : normalized_path.substr(slash + 1);
    std::size_t i = 0;
    while (i < name.size()) {
        if (!is_ascii_alnum(name[i])) {
            ++i;
            continue;
        }
        std::string word;
        while (i < name.size() && is_ascii_alnum(name[i])) {
            const char c = name[i++];
            word += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        if (word == "dev" || word == "development" || word == "test" || word == "tests" || word == "testing" ||
            word == "lint" || word == "docs" || word == "doc") {
            return "group:" + std::string(normalized_path);
        }
    }
    return "project";
}

bool is_lock_export(std::string_view text) {
    std::string header;
    for (std::string_view line : text::split_lines(text)) {
        line = text::trim(line);
        if (line.empty()) continue;
        if (line.front() != '#') break;
        header += ascii_lowered(line);
        header += '\n';
    }
    if (header.find("generated") == std::string::npos) return false;
    for (std::string_view command : {"uv export", "uv pip compile", "pip-compile", "poetry export"}) {
        if (header.find(command) != std::string::npos) return true;
    }
    return false;
}

std::vector<DeclaredDep> read_requirements_files(const fileset::FileSet& files, const std::vector<std::string>& paths,
                                                 std::size_t limit, RequirementsBudget* budget,
                                                 std::vector<std::string>* lock_exports) {
    // A fresh Reader means the visited set covers only this call, while the budget carries across
    // calls.
    Reader r{files, limit, budget, lock_exports, {}, {}};
    for (const std::string& path : paths) read_file(r, path, 0);
    return std::move(r.out);
}

}  // namespace zorvan::python
