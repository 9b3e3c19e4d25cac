// Reads "pattern<TAB>path" lines from stdin and prints, per line, "1" or "0"
// for a match under the path rules (ASCII case-insensitive, "*" and "?"
// never match "/", leading dots need no literal match), or "E<TAB>message"
// when the pattern does not compile.
#include <iostream>
#include <string>

#include "platform/glob/glob.hpp"

int main() {
    using namespace zorvan::glob;
    const MatchOptions options{.case_sensitive = false, .require_literal_separator = true};
    std::string line;
    while (std::getline(std::cin, line)) {
        const auto tab = line.find('\t');
        const std::string pattern = line.substr(0, tab);
        const std::string path = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        const CompileResult r = compile(pattern);
        if (!r.pattern) {
            std::cout << "E\t" << r.error->message() << "\n";
        } else {
            std::cout << (matches(*r.pattern, path, options) ? "1" : "0") << "\n";
        }
    }
    return 0;
}
