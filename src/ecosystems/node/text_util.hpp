// Small text helpers shared by the Node readers.
#pragma once

#include <string>
#include <string_view>

namespace zorvan::node {

inline bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

inline std::string_view trim_ascii(std::string_view s) {
    while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
    return s;
}

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

inline std::string ascii_lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

inline bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// The repository-internal path of name in dir ("" is the root).
inline std::string repo_join(std::string_view dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    std::string out(dir);
    out.push_back('/');
    out.append(name);
    return out;
}

// The parent of a repository-internal directory; the root's parent is the root.
inline std::string_view repo_parent(std::string_view dir) {
    const auto slash = dir.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : dir.substr(0, slash);
}

// "." for the root, the directory itself otherwise.
inline std::string display_dir(std::string_view dir) { return dir.empty() ? std::string(".") : std::string(dir); }

}  // namespace zorvan::node
