// Answers PEP 440 queries, one per input line, one result line each:
//   V <version>              -> "OK <normal form>" | "INVALID"
//   S <specifiers>           -> "OK" followed by "\t<specifier>" per specifier
//                               in written order | "INVALID"
//   C <specifiers>\t<version> -> three letters T/F for the default, allow and
//                               exclude pre-release policies | "INVALID"
//   O <version>\t<version>   -> "<", "=" or ">" | "INVALID"
// Fields escape "\\", "\n", "\r" and "\t" with a backslash so that any text
// fits on one line.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pep440/pep440.hpp"

namespace pep = zorvan::pep440;

namespace {

std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
}

std::string escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::vector<std::string> fields(std::string_view s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = s.find('\t', start);
        out.push_back(unescape(s.substr(start, tab == std::string_view::npos ? s.npos : tab - start)));
        if (tab == std::string_view::npos) return out;
        start = tab + 1;
    }
}

std::string answer(std::string_view line) {
    if (line.size() < 2 || line[1] != ' ') return "ERROR bad query";
    const char kind = line[0];
    const std::vector<std::string> f = fields(line.substr(2));
    if (kind == 'V') {
        const auto v = pep::parse_version(f[0]);
        if (!v) return "INVALID";
        std::string out = "OK ";
        out += escape(pep::to_string(*v));
        return out;
    }
    if (kind == 'S') {
        const auto p = pep::parse_specifier_set(f[0]);
        if (!p.set) return "INVALID";
        std::string out = "OK";
        for (const auto& s : p.set->specifiers) {
            out += '\t';
            out += escape(pep::to_string(s));
        }
        return out;
    }
    if (kind == 'C' && f.size() == 2) {
        const auto p = pep::parse_specifier_set(f[0]);
        if (!p.set) return "INVALID";
        std::string out;
        for (auto pre : {pep::Prereleases::Default, pep::Prereleases::Allow, pep::Prereleases::Exclude}) {
            out += pep::contains_text(*p.set, f[1], pre) ? 'T' : 'F';
        }
        return out;
    }
    if (kind == 'O' && f.size() == 2) {
        const auto a = pep::parse_version(f[0]);
        const auto b = pep::parse_version(f[1]);
        if (!a || !b) return "INVALID";
        const auto c = pep::compare(*a, *b);
        return c < 0 ? "<" : (c > 0 ? ">" : "=");
    }
    return "ERROR bad query";
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) std::cout << answer(line) << '\n';
    return 0;
}
