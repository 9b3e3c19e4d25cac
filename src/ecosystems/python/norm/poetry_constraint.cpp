/*
 * Converts a Poetry constraint into a comma-joined specifier list. convert_poetry_constraint
 * splits the text into operator and version terms. convert_term turns each term into zero, one or
 * two specifiers, computing caret and tilde bounds with numeric_release and bumped. The joined
 * list is accepted only when the PEP 440 parser reads it as a specifier set. Any "|" or any term
 * that does not convert sets `converted` to false and leaves no specifiers.
 */
#include "ecosystems/python/norm/poetry_constraint.hpp"

#include <vector>

#include "platform/pep440/pep440.hpp"

namespace zorvan::python {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_operator_char(char c) { return c == '<' || c == '>' || c == '=' || c == '!' || c == '~' || c == '^'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "3.10.2" -> {"3", "10", "2"}; empty when not digits and dots only.
std::vector<std::string> numeric_release(std::string_view version) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : version) {
        if (c == '.') {
            if (current.empty()) return {};
            parts.push_back(std::move(current));
            current.clear();
        } else if (is_digit(c)) {
            current += c;
        } else {
            return {};
        }
    }
    if (current.empty()) return {};
    parts.push_back(std::move(current));
    return parts;
}

// The release with component `index` raised by one and later ones zeroed,
// keeping the number of components.
std::string bumped(std::vector<std::string> release, std::size_t index) {
    std::string& digits = release[index];
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
        digits.insert(digits.begin(), '1');
    } else {
        ++digits[i - 1];
    }
    for (std::size_t j = index + 1; j < release.size(); ++j) release[j] = "0";
    std::string out;
    for (std::size_t j = 0; j < release.size(); ++j) {
        if (j) out += '.';
        out += release[j];
    }
    return out;
}

bool all_zero(const std::string& digits) { return digits.find_first_not_of('0') == std::string::npos; }

// One operator/version pair to specifiers; false when it does not convert.
bool convert_term(std::string_view op, std::string_view version, std::vector<std::string>& out) {
    if (op.empty() && version == "*") return true;
    if (op == "^" || op == "~") {
        const std::vector<std::string> release = numeric_release(version);
        if (release.empty()) return false;
        std::size_t index = 0;
        if (op == "^") {
            while (index + 1 < release.size() && all_zero(release[index])) ++index;
        } else {
            // The second component is bumped when present. "~3" gives ">=3,<4" and "~3.10.2" gives
            // "<3.11.0".
            index = release.size() > 1 ? 1 : 0;
        }
        out.push_back(">=" + std::string(version));
        out.push_back("<" + bumped(release, index));
        return true;
    }
    // Wildcards convert here, since they skip numeric_release: "3.10.*" becomes "==3.10.*".
    if (op.empty() || op == "=") {
        out.push_back("==" + std::string(version));
        return true;
    }
    // Other operator runs, such as "=>" or "<<", do not convert.
    if (op == "==" || op == "!=" || op == ">=" || op == "<=" || op == ">" || op == "<" || op == "~=" || op == "===") {
        out.push_back(std::string(op) + std::string(version));
        return true;
    }
    return false;
}

}  // namespace

PoetryConstraint convert_poetry_constraint(std::string_view text) {
    PoetryConstraint out;
    // Any "|" at all fails, a single one included.
    if (text.find('|') != std::string_view::npos) {
        out.converted = false;
        return out;
    }
    std::vector<std::string> specifiers;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (is_space(text[i]) || text[i] == ',')) ++i;
        if (i == text.size()) break;
        const std::size_t op_start = i;
        while (i < text.size() && is_operator_char(text[i])) ++i;
        const std::string_view op = text.substr(op_start, i - op_start);
        while (i < text.size() && is_space(text[i])) ++i;
        const std::size_t version_start = i;
        while (i < text.size() && !is_space(text[i]) && text[i] != ',' && !is_operator_char(text[i])) ++i;
        const std::string_view version = text.substr(version_start, i - version_start);
        // An operator with no version after it, such as a trailing ">=", fails the whole
        // constraint.
        if (version.empty() || !convert_term(op, version, specifiers)) {
            out.converted = false;
            return out;
        }
    }
    // Blank text or only "*" terms leave it converted, with no specifiers.
    if (specifiers.empty()) return out;
    std::string joined;
    for (const std::string& s : specifiers) {
        if (!joined.empty()) joined += ',';
        joined += s;
    }
    // A term that splits cleanly but does not form a valid specifier makes the whole constraint
    // fail.
    if (!pep440::parse_specifier_set(joined).set) {
        out.converted = false;
        return out;
    }
    out.specifiers = std::move(joined);
    return out;
}

}  // namespace zorvan::python
