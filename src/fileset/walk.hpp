// The directory walk that builds the disk-mode file set for a scan: the
// regular files below one directory, honouring git ignore files (and extra
// ignore file names), skipping environment, cache, dependency and build
// directories, within the depth and file-count limits. Nothing is raised;
// every problem is recorded in the returned set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileset/fileset.hpp"

namespace zorvan::fileset {

FileSet walk_directory(const std::string& walk_root, std::optional<std::uint64_t> max_files, bool follow_symlinks,
                       const std::vector<std::string>& extra_ignore_files, std::optional<std::uint64_t> max_depth);

// Text form of a file-system path: its bytes read as UTF-8, each invalid
// sequence replaced by U+FFFD.
std::string display_form(std::string_view bytes);

// Directory names never entered below the walk root (before the marker
// test for "env", "build" and "dist").
bool is_always_pruned_name(std::string_view name);
// "env", "build" or "dist": pruned only when holding a marker.
bool is_marker_pruned_name(std::string_view name);
// The marker paths inside such a directory, in the order tested.
inline constexpr std::string_view kPruneMarkers[] = {"pyvenv.cfg", "bin/activate", "PKG-INFO"};

}  // namespace zorvan::fileset
