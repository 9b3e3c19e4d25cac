/*
 * Reads runtime version pins from the nearest pin file, walking from an application directory up
 * to the repository root, and charges an optional shared PinBudget for file bytes and pin count.
 * read_pin_file charges a file's size before reading it, and add_pin charges each token. When
 * either charge fails, exhaust marks the budget spent and the file set incomplete, so every later
 * pin read of the same analysis also comes back empty. pin_search_dirs gives the nearest-first
 * order that both readers walk, and sort_unique puts the collected pins in a stable output order.
 */
#include "ecosystems/pins/pin_files.hpp"

#include <algorithm>
#include <optional>

#include "platform/repo_path/repo_path.hpp"
#include "platform/text/text.hpp"

namespace zorvan::pins {
namespace {

// Drops a comment: "3.11 # prod" keeps "3.11 ", and a line with no "#" is kept whole.
std::string_view before_hash(std::string_view line) { return line.substr(0, line.find('#')); }

// Sets both flags together, so a caller that checks either flag sees that pins may be missing.
void exhaust(const fileset::FileSet& files, PinBudget& budget) {
    budget.exhausted = true;
    files.incomplete = true;
}

// The text of a pin file, after charging its size to the budget; nothing
// when it cannot be had or the budget cannot pay for it.
std::optional<std::string> read_pin_file(const fileset::FileSet& files, const std::string& path, PinBudget* budget) {
    // With no budget, nothing is charged and the file is read directly.
    if (budget) {
        if (!files.contains(path)) return std::nullopt;
        // Once the budget is exhausted, even a tiny file reads as unavailable, and the incomplete
        // mark is set again.
        if (budget->exhausted) {
            exhaust(files, *budget);
            return std::nullopt;
        }
        // A file whose size cannot be had is treated as unreadable, and no budget is spent on it.
        const std::optional<std::uint64_t> size = files.size_of(path);
        if (!size) return std::nullopt;
        // The size is checked before it is subtracted, so bytes never wraps: with 10 bytes left, a
        // 12-byte file is refused and the budget ends.
        if (*size > budget->bytes) {
            exhaust(files, *budget);
            return std::nullopt;
        }
        budget->bytes -= static_cast<std::size_t>(*size);
    }
    return files.read_text(path);
}

// Appends a pin unless the budget is spent; false when it is.
bool add_pin(std::vector<VersionPin>& out, const fileset::FileSet& files, const std::string& path,
             std::string_view value, PinBudget* budget) {
    if (budget) {
        // The last pin was already spent, so this token ends the file and exhausts the budget.
        if (budget->pins == 0) {
            exhaust(files, *budget);
            return false;
        }
        --budget->pins;
    }
    out.push_back(VersionPin{path, std::string(value)});
    return true;
}

}  // namespace

std::vector<std::string> pin_search_dirs(std::string_view dir) {
    std::vector<std::string> out;
    // The root written as "." becomes empty, so the loop adds nothing and only "" is returned.
    std::string_view d = dir == "." ? std::string_view() : dir;
    while (!d.empty()) {
        out.emplace_back(d);
        // Trims one component at a time: "a/b" gives "a/b", then "a", then the root "" appended
        // after the loop.
        const std::size_t slash = d.rfind('/');
        d = slash == std::string_view::npos ? std::string_view() : d.substr(0, slash);
    }
    out.emplace_back();
    return out;
}

std::vector<VersionPin> read_nearest_pin_file(const fileset::FileSet& files, std::string_view dir,
                                              std::string_view name, PinBudget* budget) {
    std::vector<VersionPin> out;
    for (const std::string& d : pin_search_dirs(dir)) {
        const std::string path = repo_path::join(d, name);
        if (!files.contains(path)) continue;
        const std::optional<std::string> text = read_pin_file(files, path, budget);
        // An unreadable nearest file still ends the search, with whatever was collected, which is
        // empty here.
        if (!text) return out;
        text::for_each_line(*text, [&](std::string_view line) {
            for (const std::string_view token : text::split_whitespace(before_hash(line))) {
                // A refused pin makes the line callback return false, which ends the file as the
                // header describes.
                if (!add_pin(out, files, path, token, budget)) return false;
            }
            return true;
        });
        return out;
    }
    return out;
}

std::vector<VersionPin> read_tool_versions_pins(const fileset::FileSet& files, std::string_view dir,
                                                const std::vector<std::string>& tools, PinBudget* budget) {
    std::vector<VersionPin> out;
    for (const std::string& d : pin_search_dirs(dir)) {
        const std::string path = repo_path::join(d, ".tool-versions");
        if (!files.contains(path)) continue;
        const std::optional<std::string> text = read_pin_file(files, path, budget);
        if (!text) return out;
        bool found = false;
        text::for_each_line(*text, [&](std::string_view line) {
            const std::vector<std::string_view> tokens = text::split_whitespace(before_hash(line));
            // Lines naming no listed tool keep the walk going; the first matching line returns
            // false, so later matching lines of the same file are ignored.
            if (tokens.empty() || std::find(tools.begin(), tools.end(), tokens.front()) == tools.end()) return true;
            found = true;
            for (std::size_t i = 1; i < tokens.size(); ++i) {
                // break only leaves the token loop; the callback still returns false, and found
                // stays true.
                if (!add_pin(out, files, path, tokens[i], budget)) break;
            }
            return false;
        });
        // A file that names none of the tools lets the search go on to the parent directory.
        if (found) return out;
    }
    return out;
}

void sort_unique(std::vector<VersionPin>& pins) {
    // std::unique removes only adjacent equal pins, so the sort by source then value must come
    // first to make duplicates adjacent.
    std::stable_sort(pins.begin(), pins.end(), [](const VersionPin& a, const VersionPin& b) {
        return a.source != b.source ? a.source < b.source : a.value < b.value;
    });
    pins.erase(std::unique(pins.begin(), pins.end()), pins.end());
}

}  // namespace zorvan::pins
