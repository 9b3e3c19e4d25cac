// Node version pins of a package directory: the nearest .node-version, the
// nearest .nvmrc, and the nearest .tool-versions line for "node" or "nodejs".
#pragma once

#include <string_view>
#include <vector>

#include "ecosystems/pins/pin_files.hpp"
#include "fileset/fileset.hpp"
#include "model/records.hpp"

namespace zorvan::node {

// dir is repository-internal ("" for the root). The walk goes from dir up to
// the root, nearest first. For .node-version and .nvmrc the nearest existing
// file decides even when it yields nothing (or cannot be read): its lines
// lose everything from "#" on and split at white space, one pin per token.
// For .tool-versions the first file with a line whose first token is "node"
// or "nodejs" decides; the line's other tokens are the pins; an unreadable
// file ends the search. The union is sorted by source then value, without
// repeated pins.
// budget, when given, is shared by every package of one analysis.
std::vector<VersionPin> node_version_pins(const fileset::FileSet& files, std::string_view dir,
                                          pins::PinBudget* budget = nullptr);

}  // namespace zorvan::node
