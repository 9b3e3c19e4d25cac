// The price of reading a long ignore file: its line count, its lines, and
// the whole parse into a compiled rule set, per rule (median of the
// rounds), the parse also against the names of a short inventory's paths,
// for a file of plain names and for one of mixed rules
// (`ignore_rules_bench [plain|mixed]`).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gitignore/gitignore.hpp"
#include "platform/gitignore/rule_lines.hpp"

namespace gi = zorvan::gitignore;

namespace {

template <typename F>
void run(const char* name, const std::string& text, std::size_t rules, F&& f) {
    std::vector<double> times;
    std::size_t sink = 0;
    for (int round = 0; round < 301; ++round) {
        const auto start = std::chrono::steady_clock::now();
        sink += f(text);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    const double median = times[times.size() / 2];
    std::printf("%-34s %8.1f us  %6.1f ns/rule  (%zu)\n", name, median * 1e6, median * 1e9 / rules, sink % 10);
}

void measure(const char* label, const std::string& text, std::size_t rules) {
    std::printf("== %s: %zu rules, %zu bytes\n", label, rules, text.size());
    run("line_count", text, rules, [](const std::string& t) { return gi::line_count(t); });
    run("RuleLines", text, rules, [](const std::string& t) {
        std::size_t n = 0;
        gi::RuleLines reader(t);
        for (gi::RuleLine line; reader.next(line);) n += line.plain_name ? 1 : 0;
        return n;
    });
    run("parse_rules (copy incl.)", text, rules,
        [](const std::string& t) { return gi::parse_rules(t, "").rules.rules.size(); });
    // As an inventory of 2,000 files in 40 directories reads it: against the
    // names its paths have.
    gi::NameFilter names(4000);
    for (int d = 0; d < 40; ++d) names.add("d" + std::to_string(d));
    for (int f = 0; f < 50; ++f) names.add("f" + std::to_string(f) + ".txt");
    run("parse_rules (2,000 paths' names)", text, rules,
        [&](const std::string& t) { return gi::parse_rules(t, "", &names).rules.rules.size(); });
}

}  // namespace

int main(int argc, char** argv) {
    // "plain" or "mixed" measures one file alone.
    const std::string only = argc > 1 ? argv[1] : "";
    constexpr std::size_t kRules = 20000;
    std::string names;
    for (std::size_t i = 0; i < kRules; ++i) names += "ignored-name-" + std::to_string(i) + "\n";
    if (only != "mixed") measure("plain names", names, kRules);
    std::string mixed;
    const char* shapes[] = {"build-%zu/\n", "*.ext%zu\n", "/dir%zu/sub\n", "src/**/gen%zu_*.py\n", "!keep-%zu\n"};
    for (std::size_t i = 0; i < kRules; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, shapes[i % 5], i);
        mixed += line;
    }
    if (only != "plain") measure("mixed rules", mixed, kRules);
}
