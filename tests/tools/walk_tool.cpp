// Walks a directory and prints what the walk kept, for the Python tests and
// the benchmark.
//
//   walk_tool [--follow] [--max-files N] [--max-depth N] [--extra NAME]...
//             [--count] [--json] ROOT
//
// Default output: one kept path per line, NUL-terminated ("\0"), then
// nothing else. --json prints {"entries": {path: size or null}, "problems":
// [[path, message]], "budget_exceeded": b, "incomplete": b}. --count prints
// only the number of entries.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fileset/walk.hpp"

int main(int argc, char** argv) {
    bool follow = false, count = false, json = false;
    std::optional<std::uint64_t> max_files, max_depth;
    std::vector<std::string> extra;
    std::optional<std::string> root;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "missing value for " << a << "\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--follow") {
            follow = true;
        } else if (a == "--count") {
            count = true;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--max-files") {
            max_files = std::stoull(value());
        } else if (a == "--max-depth") {
            max_depth = std::stoull(value());
        } else if (a == "--extra") {
            extra.push_back(value());
        } else {
            root = a;
        }
    }
    if (!root) {
        std::cerr << "usage: walk_tool [options] ROOT\n";
        return 2;
    }
    const zorvan::fileset::FileSet fs = zorvan::fileset::walk_directory(*root, max_files, follow, extra, max_depth);
    if (count) {
        // Leave without tearing the set down; only the walk is of interest.
        std::printf("%zu\n", fs.entries.size());
        std::fflush(stdout);
        std::_Exit(0);
    }
    if (json) {
        nlohmann::json j;
        j["entries"] = nlohmann::json::object();
        // Sizes the walk did not need are read now, as an analyser would.
        for (const auto& [path, size] : fs.entries) {
            const std::optional<std::uint64_t> known = fs.size_of(path);
            j["entries"][std::string(path)] = known ? nlohmann::json(*known) : nlohmann::json(nullptr);
        }
        j["problems"] = nlohmann::json::array();
        for (const auto& p : fs.problems) j["problems"].push_back({p.path, p.message});
        for (const auto& p : fs.read_problems) j["problems"].push_back({p.path, p.message});
        j["budget_exceeded"] = fs.budget_exceeded;
        j["incomplete"] = fs.incomplete;
        std::cout << j.dump() << "\n";
        return 0;
    }
    std::string out;
    for (const auto& [path, size] : fs.entries) {
        out.append(path);
        out.push_back('\0');
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
