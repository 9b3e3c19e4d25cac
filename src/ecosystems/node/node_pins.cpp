#include "ecosystems/node/node_pins.hpp"

#include <algorithm>
#include <string>

#include "ecosystems/python/norm/pins.hpp"

namespace zorvan::node {

std::vector<VersionPin> node_version_pins(const FileSet& files, std::string_view dir, PinBudget* budget) {
    std::vector<VersionPin> pins = read_nearest_pin_file(files, dir, ".node-version", budget);
    for (VersionPin& pin : read_nearest_pin_file(files, dir, ".nvmrc", budget)) pins.push_back(std::move(pin));
    for (VersionPin& pin : read_tool_versions_pins(files, dir, {"node", "nodejs"}, budget)) {
        pins.push_back(std::move(pin));
    }
    std::stable_sort(pins.begin(), pins.end(), [](const VersionPin& a, const VersionPin& b) {
        return a.source != b.source ? a.source < b.source : a.value < b.value;
    });
    pins.erase(std::unique(pins.begin(), pins.end()), pins.end());
    return pins;
}

}  // namespace zorvan::node
