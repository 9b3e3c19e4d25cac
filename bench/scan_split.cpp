// Splits the cost of a scan into its two phases: the directory walk that
// builds the file set, and the analysis (the driver over that file set,
// which reads the files it needs from disk). Each phase is timed over N
// runs after one warm-up run, in wall time and in the thread's CPU time
// (user + system; steadier on a machine shared with other work); the
// medians and their ratios are printed.
//
//   scan_split ROOT [RUNS]
#include <time.h>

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

struct Clock {
    double wall_ms;
    double cpu_ms;
};

Clock now() {
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return {wall, cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6};
}

Clock since(const Clock& start) {
    const Clock end = now();
    return {end.wall_ms - start.wall_ms, end.cpu_ms - start.cpu_ms};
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
    std::vector<double> walk_ms, analysis_ms, walk_cpu, analysis_cpu;
    std::size_t entries = 0, applications = 0, diagnostics = 0;
    for (int run = 0; run <= runs; ++run) {
        const Clock t0 = now();
        fileset::FileSet files = fileset::walk_directory(root, options.max_files, options.follow_symlinks,
                                                         options.extra_ignore_files, options.max_depth);
        const Clock walk = since(t0);
        const Clock t1 = now();
        const ScanResult result = run_driver(files, options, root, ".", ".");
        const Clock analysis = since(t1);
        entries = files.entries.size();
        applications = result.applications.size();
        diagnostics = result.diagnostics.size();
        if (run == 0) continue;  // warm-up: page cache and allocator
        walk_ms.push_back(walk.wall_ms);
        analysis_ms.push_back(analysis.wall_ms);
        walk_cpu.push_back(walk.cpu_ms);
        analysis_cpu.push_back(analysis.cpu_ms);
    }
    const double w = median(walk_ms), a = median(analysis_ms);
    const double wc = median(walk_cpu), ac = median(analysis_cpu);
    std::printf("entries %zu applications %zu diagnostics %zu runs %d\n", entries, applications, diagnostics, runs);
    std::printf("walk_ms %.3f analysis_ms %.3f analysis_over_walk %.3f\n", w, a, a / w);
    std::printf("walk_cpu_ms %.3f analysis_cpu_ms %.3f analysis_over_walk_cpu %.3f\n", wc, ac, ac / wc);
    return 0;
}
