/*
 * Lexical operations on "/"-separated repository paths, none of which look at the disk. Each
 * directory argument is tested with is_root, so "" and "." behave alike, and relative_to both
 * answers is_within and strips the directory prefix.
 */
#include "platform/repo_path/repo_path.hpp"

#include <algorithm>

namespace zorvan::repo_path {

std::string join(std::string_view dir, std::string_view name) {
    if (is_root(dir)) return std::string(name);
    std::string out;
    out.reserve(dir.size() + 1 + name.size());
    out.append(dir);
    out.push_back('/');
    out.append(name);
    return out;
}

std::size_t depth(std::string_view path) { return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')); }

std::string display(std::string_view dir) { return is_root(dir) ? std::string(".") : std::string(dir); }

bool is_within(std::string_view path, std::string_view dir) { return relative_to(path, dir).has_value(); }

std::optional<std::string_view> relative_to(std::string_view path, std::string_view dir) {
    // Under the root every path is relative, and "." itself comes back as "".
    if (is_root(dir)) return internal(path);
    if (path == dir) return std::string_view();
    // The byte after the prefix must be "/". So "a/bc" is not within "a/b", while "a/b/c" gives
    // "c".
    if (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/') {
        return path.substr(dir.size() + 1);
    }
    return std::nullopt;
}

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // Using <= lets the text after the last slash be read even when it is empty. The empty path
    // yields one empty component, which is skipped.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view comp = path.substr(start, slash - start);
        if (!comp.empty() && comp != ".") out.push_back(comp);
        start = slash + 1;
    }
    return out;
}

Normalised normalise(std::string_view path) {
    Normalised out;
    std::vector<std::string_view> kept;
    for (const std::string_view comp : components(path)) {
        if (comp != "..") {
            kept.push_back(comp);
        } else if (kept.empty()) {
            // A ".." with nothing before it is dropped but recorded: "a/../../b" gives "b" with
            // escapes set.
            out.escapes = true;
        } else {
            kept.pop_back();
        }
    }
    for (const std::string_view comp : kept) {
        if (!out.path.empty()) out.path.push_back('/');
        out.path.append(comp);
    }
    return out;
}

}  // namespace zorvan::repo_path
