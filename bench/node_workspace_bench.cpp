// Member resolution on large inputs: literal globs, globs that are literal
// once their one-character classes are read (lookups, never cut by the
// budget), globs without a literal prefix (which run into the work budget),
// and a realistic monorepo.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ecosystems/node/workspace/workspace.hpp"

using namespace zorvan::node;

template <typename F>
static void timed(const char* label, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    const std::string result = f();
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-58s %9.1f ms  %s\n", label, ms, result.c_str());
}

int main() {
    std::vector<std::string> dirs;
    for (int i = 0; i < 3000; ++i) dirs.push_back("packages/p" + std::to_string(i));

    timed("100k literal globs x 3000 package dirs", [&] {
        std::vector<std::string> patterns;
        for (int i = 0; i < 100000; ++i) patterns.push_back("packages/p" + std::to_string(i));
        const auto r = resolve_workspace_members(patterns, dirs);
        return std::to_string(r.members.size()) + " members";
    });
    timed("100k prefix-less globs x 3000 package dirs (budget)", [&] {
        std::vector<std::string> patterns;
        for (int i = 0; i < 100000; ++i) patterns.push_back("*/*" + std::to_string(i) + "*");
        const auto r = resolve_workspace_members(patterns, dirs);
        return std::to_string(r.members.size()) + " members, " + std::to_string(r.errors.size()) + " errors";
    });
    timed("100k one-character-class globs x 1000 package dirs", [&] {
        // "[p]ackages/p0001": literal once the class is read as its letter;
        // "[" sorts before letters, so these come first in byte order.
        std::vector<std::string> members;
        for (int i = 0; i < 1000; ++i) members.push_back("packages/p" + std::to_string(10000 + i));
        std::vector<std::string> patterns;
        for (int i = 0; i < 100000; ++i) {
            patterns.push_back((i % 2 ? "[p]ackages/p" : "packages/p") + std::to_string(10000 + i));
        }
        std::sort(patterns.begin(), patterns.end());
        const auto r = resolve_workspace_members(patterns, members);
        return std::to_string(r.members.size()) + " members, " + std::to_string(r.errors.size()) + " errors, " +
               (r.cut ? "cut" : "complete");
    });
    timed("10 realistic globs x 3000 package dirs", [&] {
        const std::vector<std::string> patterns{
            "packages/*",    "apps/*",       "tools/**", "!packages/p1*", "libs/{a,b,c}/*",
            "**/examples/*", "packages/p2?", "[a-z]*/x", "e2e",           "docs"};
        const auto r = resolve_workspace_members(patterns, dirs);
        return std::to_string(r.members.size()) + " members";
    });
    timed("brace-heavy glob (8 groups) x 3000 package dirs", [&] {
        std::string p = "packages/";
        for (int i = 0; i < 8; ++i) p += "{p,q}";
        const auto r = resolve_workspace_members({p}, dirs);
        return std::to_string(r.members.size()) + " members";
    });
    return 0;
}
