// Glob matching costs: adversarial patterns against long paths, and many
// short matches as in script-pattern and workspace use.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/glob/glob.hpp"

using namespace zorvan::glob;

// Runs `f` once and prints the label, wall time in milliseconds and `f`'s result, which keeps the
// work observable.
template <typename F>
static void timed(const char* label, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    const long result = f();
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-56s %9.2f ms  (%ld)\n", label, ms, result);
}

int main() {
    // The literal case relies on case-insensitivity: "Packages/Web" matches "packages/web".
    const MatchOptions opts{.case_sensitive = false, .require_literal_separator = true};
    std::string stars;
    // Builds "*a" twenty times followed by "*b". The subject is all 'a' with no 'b', so it can
    // never match, yet every star has many places to try.
    for (int i = 0; i < 20; ++i) stars += "*a";
    stars += "*b";
    const Pattern adversarial = *compile(stars).pattern;
    const std::string long_path(100000, 'a');
    timed("\"*a\"x20 \"*b\" vs 100000 x 'a' (no match)", [&] { return long(matches(adversarial, long_path, opts)); });

    std::string rec;
    for (int i = 0; i < 20; ++i) rec += "**/a/";
    rec += "b";
    const Pattern recursive = *compile(rec).pattern;
    std::string deep;
    for (int i = 0; i < 50000; ++i) deep += "a/";
    deep += "c";
    timed("\"**/a/\"x20 \"b\" vs 50000-component path", [&] { return long(matches(recursive, deep, opts)); });

    const Pattern scripts = *compile("scripts/**/*.py").pattern;
    const Pattern literal = *compile("packages/web").pattern;
    timed("1M matches of \"scripts/**/*.py\" vs a 30-byte path", [&] {
        long hits = 0;
        // `hits` counts successful matches and is printed as the result.
        for (int i = 0; i < 1000000; ++i) hits += matches(scripts, "scripts/tools/sub/run_all.py", opts);
        return hits;
    });
    timed("1M matches of a literal pattern", [&] {
        long hits = 0;
        for (int i = 0; i < 1000000; ++i) hits += matches(literal, "Packages/Web", opts);
        return hits;
    });
    return 0;
}
