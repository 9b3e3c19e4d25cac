/*
 * Collects a directory's Node version pins by concatenating the reads of .node-version, .nvmrc and
 * the node entries of .tool-versions, each charged to the same optional budget.
 */
#include "ecosystems/node/node_pins.hpp"

#include <algorithm>
#include <string>

#include "ecosystems/pins/pin_files.hpp"

namespace zorvan::node {

std::vector<VersionPin> node_version_pins(const fileset::FileSet& files, std::string_view dir,
                                          pins::PinBudget* budget) {
    std::vector<VersionPin> out = pins::read_nearest_pin_file(files, dir, ".node-version", budget);
    for (VersionPin& pin : pins::read_nearest_pin_file(files, dir, ".nvmrc", budget)) out.push_back(std::move(pin));
    for (VersionPin& pin : pins::read_tool_versions_pins(files, dir, {"node", "nodejs"}, budget)) {
        out.push_back(std::move(pin));
    }
    // Sorting after the concatenation makes the result independent of read order and removes pins
    // found by more than one read.
    pins::sort_unique(out);
    return out;
}

}  // namespace zorvan::node
