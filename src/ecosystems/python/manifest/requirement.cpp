/*
 * Turns one requirement line into a DeclaredDep: the name part, checked and normalised, then
 * optional bracketed extras, then a version specifier and environment markers split at the first
 * ';'. requirement_name gives only the raw name part, or nothing when the text does not start with
 * a valid name. scan_setup_py applies that name test to every quoted string of a setup.py and
 * keeps only a few web framework names.
 */
#include "ecosystems/python/manifest/requirement.hpp"

#include "ecosystems/python/norm/names.hpp"
#include "platform/text/text.hpp"

namespace zorvan::python {
namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Any character not listed here stays in the name and is checked afterwards.
bool ends_name(char c) {
    switch (c) {
        case '\t':
        case ' ':
        case '!':
        case '(':
        case ';':
        case '<':
        case '=':
        case '>':
        case '@':
        case '~':
        case '[':
            return true;
        default:
            return false;
    }
}

// Name part of already trimmed text.
std::optional<std::string_view> name_of_trimmed(std::string_view t) {
    if (t.empty() || !is_ascii_alnum(t.front())) return std::nullopt;  // also rejects "#" and "-"
    std::size_t end = 0;
    while (end < t.size() && !ends_name(t[end])) ++end;
    const std::string_view name = t.substr(0, end);
    // A name running into another character rejects the whole text, e.g. "pkg/x" or "a,b".
    for (const char c : name) {
        if (!is_ascii_alnum(c) && c != '-' && c != '.' && c != '_') return std::nullopt;
    }
    return name;
}

}  // namespace

std::optional<std::string_view> requirement_name(std::string_view text) { return name_of_trimmed(text::trim(text)); }

std::optional<DeclaredDep> parse_requirement(std::string_view text, std::string_view group,
                                             std::string_view source_path) {
    const std::string_view t = text::trim(text);
    const std::optional<std::string_view> name = name_of_trimmed(t);
    if (!name) return std::nullopt;

    DeclaredDep dep;
    // name is normalised, while raw keeps the trimmed line as written.
    dep.name = normalize_name(*name);
    dep.raw = std::string(t);
    dep.group = std::string(group);
    dep.source.path = std::string(source_path);

    // E.g. "Flask[async] >=2.0 ; python_version>'3.8'" gives extras {"async"}, specifier ">=2.0"
    // and markers "python_version>'3.8'".
    std::string_view rest = text::trim_start(t.substr(name->size()));
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']', 1);
        // Without a closing ']' no extras are taken and the '[' text ends up in the specifier.
        if (close != std::string_view::npos) {
            std::string_view inner = rest.substr(1, close - 1);
            while (true) {
                const std::size_t comma = inner.find(',');
                const std::string_view piece = text::trim(inner.substr(0, comma));
                // Empty pieces are dropped, so "[a,,b]" yields a and b.
                if (!piece.empty()) dep.extras.emplace_back(piece);
                if (comma == std::string_view::npos) break;
                inner.remove_prefix(comma + 1);
            }
            rest = rest.substr(close + 1);
        }
    }
    rest = text::trim(rest);
    const std::size_t semi = rest.find(';');
    if (semi == std::string_view::npos) {
        dep.specifier = std::string(rest);
    } else {
        dep.specifier = std::string(text::trim(rest.substr(0, semi)));
        dep.markers = std::string(text::trim(rest.substr(semi + 1)));
    }
    return dep;
}

std::set<std::string> scan_setup_py(std::string_view text) {
    std::set<std::string> found;
    // Double and single quotes are scanned separately, so a string inside the other kind of quote
    // is also tested.
    for (const char quote : {'"', '\''}) {
        // Pieces at odd positions of the split: between the 1st and 2nd
        // quote, the 3rd and 4th, and so on.
        std::size_t pos = 0;
        while (true) {
            const std::size_t open = text.find(quote, pos);
            if (open == std::string_view::npos) break;
            const std::size_t close = text.find(quote, open + 1);
            const std::string_view piece =
                text.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
            if (const auto name = requirement_name(piece)) {
                std::string normalised = normalize_name(*name);
                // Only these four normalised names are kept; the set removes duplicates and sorts
                // them.
                if (normalised == "django" || normalised == "fastapi" || normalised == "fastapi-slim" ||
                    normalised == "flask") {
                    found.insert(std::move(normalised));
                }
            }
            if (close == std::string_view::npos) break;
            pos = close + 1;
        }
    }
    return found;
}

}  // namespace zorvan::python
