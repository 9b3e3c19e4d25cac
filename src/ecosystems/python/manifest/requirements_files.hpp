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

// What one whole analysis may spend on requirements files, shared by all its
// applications. An include may name any file of the repository, so a single
// large file included from thousands of directories would otherwise be read,
// and its dependencies copied, once per directory: a few hundred small files
// could exhaust memory. Real repositories stay far below both limits. Once
// either runs out, nothing more is read and `exhausted` is set.
inline constexpr std::size_t kMaxRequirementsBytesPerAnalysis = std::size_t{1} << 27;
inline constexpr std::size_t kMaxRequirementsDependenciesPerAnalysis = std::size_t{1} << 19;

struct RequirementsBudget {
    std::size_t bytes = kMaxRequirementsBytesPerAnalysis;
    std::size_t dependencies = kMaxRequirementsDependenciesPerAnalysis;
    bool exhausted = false;
};

// Reads the files in order, following "-r FILE" / "--requirement FILE"
// includes relative to the including file. One visited set covers the whole
// call, so each file is read at most once; unreadable files, include loops
// and includes past the depth limit are skipped silently. Lines: a backslash
// directly before LF continues the line; " #" starts a comment; option lines
// other than includes count only through a "#egg=NAME" fragment; everything
// else goes through parse_requirement, rejected lines being dropped. Stops
// once `limit` dependencies were read. With a budget, every file read and
// every dependency kept is charged to it; when it runs out the reading stops
// and the file set is marked incomplete, since the result is then partial.
std::vector<DeclaredDep> read_requirements_files(const FileSet& files, const std::vector<std::string>& paths,
                                                 std::size_t limit = kMaxDeclaredDependencies,
                                                 RequirementsBudget* budget = nullptr);

}  // namespace zorvan
