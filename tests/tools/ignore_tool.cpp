// Decides paths against ignore files without a disk walk, for the Python
// tests. Reads JSON from standard input:
//   {"rule_files": [[dir, text], ...],   // ascending precedence
//    "paths": [[path, is_dir], ...]}
// and prints {"decisions": ["ignore" | "whitelist" | "none", ...],
//             "errors": [[dir, line, message], ...]}.
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/gitignore/gitignore.hpp"

int main() {
    using namespace zorvan::gitignore;
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    const nlohmann::json in = nlohmann::json::parse(input);
    std::vector<RuleSet> sets;
    nlohmann::json out;
    out["errors"] = nlohmann::json::array();
    for (const auto& f : in.at("rule_files")) {
        const std::string dir = f.at(0);
        ParsedRules parsed = parse_rules(f.at(1).get<std::string>(), dir);
        for (const auto& e : parsed.errors) out["errors"].push_back({dir, e.line, e.message});
        sets.push_back(std::move(parsed.rules));
    }
    std::vector<const RuleSet*> order;
    for (const auto& s : sets) order.push_back(&s);
    out["decisions"] = nlohmann::json::array();
    for (const auto& p : in.at("paths")) {
        const Decision d = decide(order, p.at(0).get<std::string>(), p.at(1).get<bool>());
        out["decisions"].push_back(d == Decision::Ignore ? "ignore" : d == Decision::Whitelist ? "whitelist" : "none");
    }
    std::cout << out.dump() << "\n";
    return 0;
}
