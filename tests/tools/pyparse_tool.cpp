// Command-line entry point into the Python parser and the module scan, used
// by the oracle tests. Prints one JSON line per input:
//   {"path": ..., "errors": [[message, start, end], ...], "summary": {...}}
//
//   pyparse_tool FILE...         parse the named files
//   pyparse_tool --list          read file paths from stdin, one per line
//   pyparse_tool --texts         read texts from stdin, each as "<byte count>\n<bytes>"
// With --no-summary the summary is left out.
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ecosystems/python/entrypoint/module_scan.hpp"
#include "platform/pyparse/parser.hpp"

namespace {

nlohmann::json summary_json(const zorvan::python::ModuleSummary& s) {
    nlohmann::json j;
    j["instance_bindings"] = s.instance_bindings;
    j["factory_functions"] = s.factory_functions;
    nlohmann::json from = nlohmann::json::array();
    for (const auto& r : s.from_imports) from.push_back({r.bound_name, r.module, r.imported_name, r.level});
    j["from_imports"] = from;
    j["module_names"] = std::vector<std::string>(s.module_names.begin(), s.module_names.end());
    j["router_used"] = s.router_used;
    nlohmann::json errs = nlohmann::json::array();
    for (const auto& e : s.syntax_errors) {
        errs.push_back({e.message, e.span.start_line, e.span.start_col, e.span.end_line, e.span.end_col});
    }
    j["syntax_errors"] = errs;
    return j;
}

void process(const std::string& label, const std::string& text, bool with_summary) {
    const auto parsed = zorvan::pyparse::parse_module(text);
    nlohmann::json out;
    out["path"] = label;
    nlohmann::json errs = nlohmann::json::array();
    for (const auto& e : parsed.errors) errs.push_back({e.message, e.start, e.end});
    out["errors"] = errs;
    if (with_summary) out["summary"] = summary_json(zorvan::python::scan_module(text));
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

bool read_file(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    *text = ss.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    bool with_summary = true;
    bool list = false;
    bool texts = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-summary") {
            with_summary = false;
        } else if (a == "--list") {
            list = true;
        } else if (a == "--texts") {
            texts = true;
        } else {
            files.push_back(a);
        }
    }
    if (list) {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty()) files.push_back(line);
        }
    }
    if (texts) {
        std::size_t n = 0;
        int index = 0;
        while (std::cin >> n) {
            std::cin.get();  // the newline after the count
            std::string text(n, '\0');
            std::cin.read(text.data(), static_cast<std::streamsize>(n));
            process(std::to_string(index++), text, with_summary);
        }
        return 0;
    }
    for (const auto& f : files) {
        std::string text;
        if (!read_file(f, &text)) {
            std::cerr << "cannot read " << f << '\n';
            return 2;
        }
        process(f, text, with_summary);
    }
    return 0;
}
