// Runtime version pin files shared by both ecosystems (.python-version,
// .node-version, .nvmrc, .tool-versions): the nearest file of a name, read
// under one budget per analysis.
//
// Pin files are looked up in the application directory and then in each
// ancestor up to the repository root, nearest first: "a/b", "a", "" (the
// root, also written "."). Each call reads the files again; nothing is cached.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fileset/fileset.hpp"
#include "model/records.hpp"

namespace zorvan::pins {

// What one analysis may spend on pin files, shared by all its applications.
// Pin files are looked up in every ancestor of every application, so one
// large file near the root would otherwise be read, split and copied once
// per application below it. Real pin files hold a few bytes. A file the
// budget cannot pay for reads as unavailable; a token past the pin budget
// ends the file. Either sets `exhausted` and marks the file set incomplete.
inline constexpr std::size_t kMaxPinFileBytesPerAnalysis = std::size_t{1} << 26;
inline constexpr std::size_t kMaxPinsPerAnalysis = std::size_t{1} << 17;

struct PinBudget {
    std::size_t bytes = kMaxPinFileBytesPerAnalysis;
    std::size_t pins = kMaxPinsPerAnalysis;
    bool exhausted = false;
};

// The directory walk: the directory itself, then its ancestors, ending with
// the root "". The root (or ".") gives just {""}.
std::vector<std::string> pin_search_dirs(std::string_view dir);

// The nearest file of this name (".python-version", ".node-version",
// ".nvmrc"): every white-space separated token of every line (text from "#"
// on ignored), in file order. The nearest file ends the search even when it
// holds no token or cannot be read.
std::vector<VersionPin> read_nearest_pin_file(const fileset::FileSet& files, std::string_view dir,
                                              std::string_view name, PinBudget* budget = nullptr);

// The nearest ".tool-versions" with a line whose first token is one of
// `tools` (exact, case-sensitive): the further tokens of that line. A file
// that names none of the tools does not end the search; one whose text
// cannot be had does (empty result). Python passes {"python"}; the Node
// analysis passes {"node", "nodejs"}.
std::vector<VersionPin> read_tool_versions_pins(const fileset::FileSet& files, std::string_view dir,
                                                const std::vector<std::string>& tools, PinBudget* budget = nullptr);

// Sorts by source then value (byte order) and removes exact duplicates.
void sort_unique(std::vector<VersionPin>& pins);

}  // namespace zorvan::pins
