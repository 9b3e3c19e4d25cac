// Repository paths: "/"-separated, relative to the repository root, with no
// empty, "." or ".." component once normalised. The root is written "" inside
// the analysis and "." in results; both spellings are accepted as the root
// wherever a directory is taken.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::repo_path {

// The one root rule: "" and "." both name the repository root.
constexpr bool is_root(std::string_view dir) { return dir.empty() || dir == "."; }

// The directory joined with a name: the bare name for the root, else
// dir + "/" + name.
std::string join(std::string_view dir, std::string_view name);

// The directory holding path ("" for a top-level path and for the root).
constexpr std::string_view parent(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// Text after the last "/" (the whole path when there is none).
constexpr std::string_view file_name(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Number of "/" in the path.
std::size_t depth(std::string_view path);

// The root ("" or ".") written "." for result records; other paths unchanged.
std::string display(std::string_view dir);

// The root written "" for the analysis; other paths unchanged.
constexpr std::string_view internal(std::string_view dir) { return dir == "." ? std::string_view() : dir; }

// Whether path is dir or lies below it, component-wise (every path lies
// within the root).
bool is_within(std::string_view path, std::string_view dir);

// path relative to dir ("" when they are equal), or nothing when path does
// not lie within dir.
std::optional<std::string_view> relative_to(std::string_view path, std::string_view dir);

// The non-empty components other than ".", in order ("a//./b" gives a, b).
std::vector<std::string_view> components(std::string_view path);

struct Normalised {
    std::string path;      // "" for the root
    bool escapes = false;  // some ".." climbed above the root (and was dropped)
};

// Lexical normalisation: empty and "." components dropped, each ".." removes
// the component before it. Nothing on disk is consulted.
Normalised normalise(std::string_view path);

}  // namespace zorvan::repo_path
