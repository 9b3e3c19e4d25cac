// Splits the cost of a scan into its two phases: the directory walk that
// builds the file set, and the analysis (the driver over that file set,
// which reads the files it needs from disk). Each phase is timed over N
// runs after one warm-up run; the medians and their ratio are printed.
//
//   scan_split ROOT [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver.hpp"
#include "fileset/walk.hpp"

using namespace zorvan;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: scan_split ROOT [RUNS]\n");
        return 2;
    }
    const std::string root = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
    const ScanOptions options;
    std::vector<double> walk_ms, analysis_ms;
    std::size_t entries = 0, applications = 0, diagnostics = 0;
    for (int run = 0; run <= runs; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        FileSet files = walk_directory(root, options.max_files, options.follow_symlinks, options.extra_ignore_files,
                                       options.max_depth);
        const double walk = ms_since(t0);
        const auto t1 = std::chrono::steady_clock::now();
        const ScanResult result = run_driver(files, options, root, ".", ".");
        const double analysis = ms_since(t1);
        entries = files.entries.size();
        applications = result.applications.size();
        diagnostics = result.diagnostics.size();
        if (run == 0) continue;  // warm-up: page cache and allocator
        walk_ms.push_back(walk);
        analysis_ms.push_back(analysis);
    }
    const double w = median(walk_ms);
    const double a = median(analysis_ms);
    std::printf("entries %zu applications %zu diagnostics %zu runs %d\n", entries, applications, diagnostics, runs);
    std::printf("walk_ms %.3f analysis_ms %.3f analysis_over_walk %.3f\n", w, a, a / w);
    return 0;
}
