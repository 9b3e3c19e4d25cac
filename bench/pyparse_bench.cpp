// Throughput of the module scan (parse + summary) and of the parser alone
// over a set of Python files. Reads the file paths from stdin, loads them
// once, then times several rounds and prints the best as one JSON line.
//
//   pyparse_bench [ROUNDS] < paths
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ecosystems/python/entrypoint/module_scan.hpp"
#include "platform/pyparse/parser.hpp"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    std::vector<std::string> texts;
    std::size_t bytes = 0;
    std::string path;
    while (std::getline(std::cin, path)) {
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::ostringstream ss;
        ss << in.rdbuf();
        texts.push_back(ss.str());
        bytes += texts.back().size();
    }
    using Clock = std::chrono::steady_clock;
    auto best_of = [&](auto&& body) {
        double best = 1e30;
        for (int r = 0; r < rounds; ++r) {
            const auto t0 = Clock::now();
            body();
            best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
        }
        return best;
    };
    std::size_t sink = 0;
    const double scan = best_of([&] {
        for (const auto& t : texts) sink += zorvan::python::scan_module(t).module_names.size();
    });
    const double parse = best_of([&] {
        for (const auto& t : texts) sink += zorvan::pyparse::parse_module(t).tree.nodes.size();
    });
    std::printf(
        "{\"files\": %zu, \"bytes\": %zu, \"scan_seconds\": %.6f, \"parse_seconds\": %.6f, \"scan_mb_per_s\": %.2f, "
        "\"parse_mb_per_s\": %.2f, \"sink\": %zu}\n",
        texts.size(), bytes, scan, parse, bytes / scan / 1e6, bytes / parse / 1e6, sink);
    return 0;
}
