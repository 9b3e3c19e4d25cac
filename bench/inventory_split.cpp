// Splits the native cost of an inventory protocol run into the file-set
// build (validation, ignore rules, pruning) and the analysis, call by call,
// without the interpreter. The inventory is every regular file under ROOT
// (nothing pruned or ignored: that is the build's job); requested contents
// are read from disk between calls, outside the timings. The whole protocol
// is repeated RUNS times and the medians of the per-run sums are printed.
//
//   inventory_split ROOT [RUNS] [SCRIPT_PATTERN...]
//
// VERBOSE=1 prints each call's build and analysis times. Under
//   valgrind --tool=callgrind --instr-atstart=no
// PROFILE_CALL=K measures only the K-th call (from 0) of the warm-up run.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver.hpp"
#include "fileset/inventory.hpp"
#include "platform/disk/disk.hpp"

using namespace zorvan;
namespace fs = std::filesystem;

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
        std::fprintf(stderr, "usage: inventory_split ROOT [RUNS] [SCRIPT_PATTERN...]\n");
        return 2;
    }
    const fs::path root = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    fileset::InventoryOptions options;
    for (int i = 3; i < argc; ++i) options.script_patterns.emplace_back(argv[i]);

    std::vector<fileset::InventoryEntry> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file() || it->path().filename() == ".complete") continue;
        entries.push_back({fs::relative(it->path(), root).generic_string(), it->file_size(), false});
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path < b.path; });

    const int profile_call = std::getenv("PROFILE_CALL") ? std::atoi(std::getenv("PROFILE_CALL")) : -1;
    std::vector<double> build_ms, analysis_ms, first_ms;
    int calls = 0;
    std::size_t supplied = 0, applications = 0;
    for (int run = 0; run <= runs; ++run) {
        fileset::ContentMap contents;
        double build = 0, analysis = 0, first = 0;
        calls = 0;
        while (true) {
            const bool profiled = run == 0 && calls == profile_call;
            if (profiled) CALLGRIND_START_INSTRUMENTATION;
            const auto t0 = std::chrono::steady_clock::now();
            auto built = fileset::build_inventory_file_set(entries, contents, options);
            const double b = ms_since(t0);
            if (auto* message = std::get_if<std::string>(&built)) {
                std::fprintf(stderr, "rejected: %s\n", message->c_str());
                return 1;
            }
            const fileset::FileSet& files = std::get<fileset::FileSet>(built);
            const auto t1 = std::chrono::steady_clock::now();
            const ScanResult result = run_inventory_analysis(files, true, true, true);
            const double a = ms_since(t1);
            if (profiled) CALLGRIND_STOP_INSTRUMENTATION;
            if (calls == 0) first = b + a;
            if (std::getenv("VERBOSE")) std::fprintf(stderr, "call %d build %.2f analysis %.2f\n", calls, b, a);
            build += b;
            analysis += a;
            ++calls;
            if (result.status == "complete") {
                applications = result.applications.size();
                break;
            }
            for (const FileRequest& r : result.file_requests) {
                contents[r.path] = disk::read_file_capped((root / r.path).string(), fileset::kMaxFileBytes);
            }
        }
        supplied = contents.size();
        if (run == 0) continue;  // warm-up
        build_ms.push_back(build);
        analysis_ms.push_back(analysis);
        first_ms.push_back(first);
    }
    std::printf("entries %zu calls %d supplied %zu applications %zu runs %d\n", entries.size(), calls, supplied,
                applications, runs);
    std::printf("first_call_ms %.3f build_ms %.3f analysis_ms %.3f per_call_ms %.3f\n", median(first_ms),
                median(build_ms), median(analysis_ms), (median(build_ms) + median(analysis_ms)) / calls);
    return 0;
}
