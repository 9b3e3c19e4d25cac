#include "ecosystems/node/node_pins.hpp"

#include <algorithm>
#include <string>

#include "ecosystems/node/text_util.hpp"

namespace zorvan::node {
namespace {

// Length of the white-space character at s[i] (any Unicode white space), or 0.
std::size_t space_length(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == ' ' || (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x1F)) return 1;
    const auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    if (b == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
    if (b == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;  // U+1680
    if (b == 0xE2 && at(1) == 0x80) {
        const unsigned c = at(2);
        if ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF) return 3;  // U+2000..200A, 2028, 2029, 202F
    }
    if (b == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;  // U+205F
    if (b == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;  // U+3000
    return 0;
}

std::vector<std::string_view> split_white_space(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0, start = std::string_view::npos;
    while (i < s.size()) {
        const std::size_t n = space_length(s, i);
        if (n > 0) {
            if (start != std::string_view::npos) out.push_back(s.substr(start, i - start));
            start = std::string_view::npos;
            i += n;
        } else {
            if (start == std::string_view::npos) start = i;
            ++i;
        }
    }
    if (start != std::string_view::npos) out.push_back(s.substr(start));
    return out;
}

// The lines of text split at LF, each without a CR before the LF and without
// everything from the first "#" on.
template <typename F>
void for_each_line(std::string_view text, F&& f) {
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const auto lf = text.find('\n', pos);
        std::string_view line = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        pos = lf == std::string_view::npos ? text.size() + 1 : lf + 1;
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        if (!f(line)) return;
    }
}

std::vector<std::string_view> walk(std::string_view dir) {
    std::vector<std::string_view> out{dir};
    while (!dir.empty()) {
        dir = repo_parent(dir);
        out.push_back(dir);
    }
    return out;
}

void nearest_file_pins(const FileSet& files, std::string_view dir, std::string_view name, std::vector<VersionPin>& out) {
    for (const std::string_view d : walk(dir)) {
        const std::string path = repo_join(d, name);
        if (!files.contains(path)) continue;
        const auto text = files.read_text(path);
        if (!text) return;
        for_each_line(*text, [&](std::string_view line) {
            for (const std::string_view token : split_white_space(line)) out.push_back({path, std::string(token)});
            return true;
        });
        return;
    }
}

void tool_versions_pins(const FileSet& files, std::string_view dir, std::vector<VersionPin>& out) {
    for (const std::string_view d : walk(dir)) {
        const std::string path = repo_join(d, ".tool-versions");
        if (!files.contains(path)) continue;
        const auto text = files.read_text(path);
        if (!text) return;
        bool found = false;
        for_each_line(*text, [&](std::string_view line) {
            const std::vector<std::string_view> tokens = split_white_space(line);
            if (tokens.empty() || (tokens[0] != "node" && tokens[0] != "nodejs")) return true;
            for (std::size_t k = 1; k < tokens.size(); ++k) out.push_back({path, std::string(tokens[k])});
            found = true;
            return false;
        });
        if (found) return;
    }
}

}  // namespace

std::vector<VersionPin> node_version_pins(const FileSet& files, std::string_view dir) {
    std::vector<VersionPin> pins;
    nearest_file_pins(files, dir, ".node-version", pins);
    nearest_file_pins(files, dir, ".nvmrc", pins);
    tool_versions_pins(files, dir, pins);
    std::stable_sort(pins.begin(), pins.end(), [](const VersionPin& a, const VersionPin& b) {
        return a.source != b.source ? a.source < b.source : a.value < b.value;
    });
    pins.erase(std::unique(pins.begin(), pins.end()), pins.end());
    return pins;
}

}  // namespace zorvan::node
