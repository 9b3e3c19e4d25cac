// Throughput of version parsing, specifier parsing and matching.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pep440/pep440.hpp"

namespace pep = zorvan::pep440;

namespace {

// Calls `f` with each round index, then prints the mean ns per call and the sum of `f`'s results
// as a hit count.
template <typename F>
void run(const char* name, int rounds, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t hits = 0;
    for (int i = 0; i < rounds; ++i) hits += f(i);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-28s %9d ops  %8.1f ns/op  (%zu)\n", name, rounds, s * 1e9 / rounds, hits);
}

}  // namespace

int main() {
    // Only the strings that parse_version accepts reach `parsed` below.
    const std::vector<std::string> versions = {
        "1.0", "3.12.1", " v2.0.0-RC1 ", "1!2.3rc4.post5.dev6+ubuntu.7", "2024.10.3", "0.9.0.post1.dev3", "latest"};
    const std::vector<std::string> specs = {">=3.10,<4", "~=1.4.5", "==1.*", ">=1.0, !=1.3.4.*, <2.0a1"};
    run("parse_version", 2000000, [&](int i) { return pep::parse_version(versions[i % versions.size()]) ? 1 : 0; });
    run("parse_specifier_set", 1000000,
        [&](int i) { return pep::parse_specifier_set(specs[i % specs.size()]).set ? 1 : 0; });
    std::vector<pep::SpecifierSet> sets;
    // Dereferences `.set`, so each spec here is expected to parse.
    for (const auto& s : specs) sets.push_back(*pep::parse_specifier_set(s).set);
    std::vector<pep::Version> parsed;
    for (const auto& v : versions) {
        if (auto p = pep::parse_version(v)) parsed.push_back(*p);
    }
    run("contains", 2000000,
        [&](int i) { return pep::contains(sets[i % sets.size()], parsed[(i / 4) % parsed.size()]) ? 1 : 0; });
    // A release segment of 1 MiB of '7' digits, followed by ".1".
    const std::string huge = std::string(1 << 20, '7') + ".1";
    run("parse_version (1 MiB)", 50, [&](int) { return pep::parse_version(huge) ? 1 : 0; });
    std::string long_set;
    // 100000 copies of ">=1.0," make 600000 bytes, ending in a comma.
    for (int i = 0; i < 100000; ++i) long_set += ">=1.0,";
    run("parse_specifier_set (600 KB)", 10, [&](int) { return pep::parse_specifier_set(long_set).set ? 1 : 0; });
    return 0;
}
