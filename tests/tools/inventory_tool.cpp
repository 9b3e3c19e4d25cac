// Builds an inventory-mode file set and prints what it kept, for the Python
// tests. Reads JSON from standard input:
//   {"files": [[path, size, is_symlink], ...],
//    "contents": {path: text or null},       // optional
//    "max_depth": n or null}                  // optional
// and prints {"entries": [path, ...], "problems": [[path, message], ...],
// "requests": [[path, reason, priority], ...], "incomplete": b}, or
// {"error": message} when the inventory is rejected.
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "fileset/inventory.hpp"

int main() {
    using namespace zorvan;
    using namespace zorvan::fileset;
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    const nlohmann::json in = nlohmann::json::parse(input);
    std::vector<InventoryEntry> entries;
    for (const auto& f : in.at("files")) {
        entries.push_back({f.at(0).get<std::string>(), f.at(1).get<std::uint64_t>(), f.at(2).get<bool>()});
    }
    ContentMap contents;
    if (in.contains("contents")) {
        for (const auto& [path, text] : in.at("contents").items()) {
            if (text.is_null()) {
                contents[path] = std::nullopt;
            } else {
                contents[path] = text.get<std::string>();
            }
        }
    }
    InventoryOptions options;
    if (in.contains("max_depth") && !in.at("max_depth").is_null()) {
        options.max_depth = in.at("max_depth").get<std::uint64_t>();
    }
    std::variant<FileSet, std::string> built = build_inventory_file_set(entries, std::move(contents), options);
    nlohmann::json out;
    if (const auto* error = std::get_if<std::string>(&built)) {
        out["error"] = *error;
    } else {
        const FileSet& fs = std::get<FileSet>(built);
        out["entries"] = nlohmann::json::array();
        for (const auto& [path, size] : fs.entries) out["entries"].push_back(std::string(path));
        out["problems"] = nlohmann::json::array();
        for (const auto& p : fs.problems) out["problems"].push_back({p.path, p.message});
        out["requests"] = nlohmann::json::array();
        for (const auto& [path, r] : fs.inventory()->requests)
            out["requests"].push_back({r.path, r.reason, r.priority});
        out["incomplete"] = fs.incomplete;
    }
    std::cout << out.dump() << "\n";
    return 0;
}
