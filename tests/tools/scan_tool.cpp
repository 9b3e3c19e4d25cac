// The whole native scan of a directory, without the interpreter: prints the
// canonical JSON of the result, or nothing with --quiet (for benchmarks).
//   scan_tool [--quiet] DIR
#include <cstdio>
#include <cstring>
#include <string>

#include "driver.hpp"
#include "model/json.hpp"

int main(int argc, char** argv) {
    bool quiet = false;
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "--quiet") == 0) {
        quiet = true;
        ++i;
    }
    if (i + 1 != argc) {
        std::fprintf(stderr, "usage: scan_tool [--quiet] DIR\n");
        return 2;
    }
    const zorvan::ScanResult result = zorvan::run_scan(argv[i], zorvan::ScanOptions{});
    if (!quiet) {
        const std::string text = zorvan::to_canonical_json(result);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
