// Builds an inventory-mode file set without the interpreter, for the Python
// tests. Reads JSON from standard input:
//   {"files": [[path, size, is_symlink], ...],
//    "contents": {path: text or null, ...},
//    "max_depth": n or null}
// and prints {"entries": [path, ...], "requests": [path, ...]} (the kept
// entries and the pending ignore-rule requests, ascending) or
// {"error": message} when the inventory is rejected.
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fileset/inventory.hpp"

int main() {
    using namespace zorvan;
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    const nlohmann::json in = nlohmann::json::parse(input);
    std::vector<InventoryEntry> entries;
    for (const auto& f : in.at("files")) {
        entries.push_back({f.at(0).get<std::string>(), f.at(1).get<std::uint64_t>(), f.at(2).get<bool>()});
    }
    ContentMap contents;
    const nlohmann::json supplied = in.value("contents", nlohmann::json::object());
    for (const auto& [path, text] : supplied.items()) {
        if (text.is_null()) {
            contents[path] = std::nullopt;
        } else {
            contents[path] = text.get<std::string>();
        }
    }
    InventoryOptions options;
    if (in.contains("max_depth") && !in.at("max_depth").is_null()) {
        options.max_depth = in.at("max_depth").get<std::uint64_t>();
    }
    auto built = build_inventory_file_set(entries, std::move(contents), options);
    nlohmann::json out;
    if (auto* message = std::get_if<std::string>(&built)) {
        out["error"] = *message;
    } else {
        const FileSet& fs = std::get<FileSet>(built);
        out["entries"] = nlohmann::json::array();
        for (const auto& [path, size] : fs.entries) out["entries"].push_back(path);
        out["requests"] = nlohmann::json::array();
        for (const auto& [path, request] : fs.requests) out["requests"].push_back(path);
    }
    std::cout << out.dump() << "\n";
    return 0;
}
