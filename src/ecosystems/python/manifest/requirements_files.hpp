// requirements files: line format, "-r" includes and the group a file's
// requirements fall into.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fileset/fileset.hpp"
#include "model/records.hpp"

namespace zorvan {

// Includes nest at most this many levels below a discovered file minus one:
// a file reached at this depth is not read.
inline constexpr int kMaxRequirementsDepth = 6;

// Lexical normalisation of a repository path: empty and "." segments are
// dropped, ".." removes the previous kept segment (or nothing at the top).
std::string normalize_repo_path(std::string_view path);

// "group:" + path when the lower-cased file name has a word (run of ASCII
// letters and digits) among dev, test, tests, lint, docs, doc; else "project".
std::string requirements_group(std::string_view normalized_path);

// Most dependencies one application collects; requirements past it are not
// read. Real applications declare a few hundred at most, while a hostile
// 2 MB file of one-letter lines alone would make a million records.
inline constexpr std::size_t kMaxDeclaredDependencies = 65536;

// Reads the files in order, following "-r FILE" / "--requirement FILE"
// includes relative to the including file. One visited set covers the whole
// call, so each file is read at most once; unreadable files, include loops
// and includes past the depth limit are skipped silently. Lines: a backslash
// directly before LF continues the line; " #" starts a comment; option lines
// other than includes count only through a "#egg=NAME" fragment; everything
// else goes through parse_requirement, rejected lines being dropped. Stops
// once `limit` dependencies were read.
std::vector<DeclaredDep> read_requirements_files(const FileSet& files, const std::vector<std::string>& paths,
                                                 std::size_t limit = kMaxDeclaredDependencies);

}  // namespace zorvan
