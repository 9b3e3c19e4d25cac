// Version specifiers: parsing and matching.
#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "platform/pep440/pep440.hpp"
#include "platform/pep440/text.hpp"
#include "platform/text/text.hpp"

namespace zorvan::pep440 {
namespace {

struct OperatorSpelling {
    std::string_view text;
    Operator op;
};

// Longest spellings first: "===" before "==", "<=" before "<".
constexpr std::array<OperatorSpelling, 8> kOperators{{{"===", Operator::Arbitrary},
                                                      {"~=", Operator::Compatible},
                                                      {"==", Operator::Equal},
                                                      {"!=", Operator::NotEqual},
                                                      {"<=", Operator::LessEqual},
                                                      {">=", Operator::GreaterEqual},
                                                      {"<", Operator::Less},
                                                      {">", Operator::Greater}}};

// Reverse lookup in kOperators, so a specifier prints with the same spelling the parser accepts.
std::string_view spelling(Operator op) {
    for (const auto& o : kOperators) {
        if (o.op == op) return o.text;
    }
    return "";
}

// Epoch equal and the release of v, padded with zeros, starting with prefix.
bool release_prefix_matches(const Version& v, const std::string& epoch, const std::vector<std::string>& prefix) {
    if (v.epoch != epoch) return false;
    for (std::size_t k = 0; k < prefix.size(); ++k) {
        // A release component missing from v counts as "0", so 1.2 matches the prefix
        // ["1","2","0"]; comparing plain strings works because both sides are digit strings
        // without leading zeros.
        const std::string_view have = k < v.release.size() ? std::string_view(v.release[k]) : "0";
        if (have != prefix[k]) return false;
    }
    return true;
}

// Same epoch, release and pre-release part (the slot post-releases hang off).
bool same_pre_release(const Version& a, const Version& b) {
    // base_version drops pre, post, dev and local parts, and only pre is put back, so 1.0.post1
    // and 1.0 count as the same while 1.0a1 and 1.0 do not.
    Version x = base_version(a);
    Version y = base_version(b);
    x.pre = a.pre;
    y.pre = b.pre;
    return compare(x, y) == 0;
}

// Matching of one specifier, without the pre-release policy.
bool matches(const Specifier& spec, const Version& v, std::string_view written) {
    // "===" compares text, not a parsed version, so it is answered before spec.version is needed.
    if (spec.op == Operator::Arbitrary) {
        return zorvan::text::equals_ignore_ascii_case(written, spec.version_text);
    }
    if (!spec.version) return false;
    const Version& sv = *spec.version;
    switch (spec.op) {
        case Operator::Compatible: {
            // parse_specifier guarantees two or more release components, so the prefix is never
            // empty: "~=2.2.1" needs at least 2.2.1 with a release starting 2.2, so 2.3 fails; v's
            // local label is ignored.
            std::vector<std::string> prefix(sv.release.begin(), sv.release.end() - 1);
            return compare(public_version(v), sv) >= 0 && release_prefix_matches(public_version(v), sv.epoch, prefix);
        }
        case Operator::Equal:
        case Operator::NotEqual: {
            bool eq = false;
            // With a wildcard only epoch and release are checked: "==1.2.*" matches 1.2, 1.2.3a1
            // and 1.2.0.post1 alike.
            if (spec.wildcard) {
                eq = release_prefix_matches(v, sv.epoch, sv.release);
            } else {
                // A specifier without a local label ignores v's label: "==1.0" matches
                // 1.0+ubuntu.1, but "==1.0+ubuntu.1" needs that label too.
                eq = compare(sv.has_local() ? v : public_version(v), sv) == 0;
            }
            return spec.op == Operator::Equal ? eq : !eq;
        }
        // The inclusive comparisons ignore v's local label.
        case Operator::LessEqual:
            return compare(public_version(v), sv) <= 0;
        case Operator::GreaterEqual:
            return compare(public_version(v), sv) >= 0;
        case Operator::Less: {
            // "<V" admits no pre-release of V itself (nothing from V.dev0 on)
            // unless V is a pre-release.
            if (compare(v, sv) >= 0) return false;
            if (sv.is_prerelease()) return true;
            // V.dev0 is the lowest version of V's release, since dev sorts before pre: "<2.0"
            // admits 1.9 but neither 2.0a1 nor 2.0.dev3.
            Version first = public_version(sv);
            first.dev.emplace(1, '0');
            return compare(v, first) < 0;
        }
        case Operator::Greater:
            // ">V" admits no local version of V, and, when V is neither a
            // post- nor a dev release, no post-release of V.
            if (compare(v, sv) <= 0) return false;
            // A local version of V sorts above V but is refused: ">1.0" rejects 1.0+abc.
            if (compare(public_version(v), sv) == 0) return false;
            // ">1.0" thus rejects 1.0.post1 (same epoch, release and pre-release) but accepts 1.1.
            return sv.post || sv.dev || !same_pre_release(v, sv);
        case Operator::Arbitrary:
            break;
    }
    return false;
}

bool set_matches(const SpecifierSet& set, const Version& v, std::string_view written, Prereleases pre) {
    // Only Exclude filters, and it filters dev releases as well as pre-releases; Default and Allow
    // both pass v on to the specifiers. Every specifier must match, so the empty set accepts
    // whatever passes the filter.
    if (pre == Prereleases::Exclude && v.is_prerelease()) return false;
    for (const Specifier& s : set.specifiers) {
        if (!matches(s, v, written)) return false;
    }
    return true;
}

}  // namespace

std::optional<Specifier> parse_specifier(std::string_view input) {
    // Invalid UTF-8 makes trimming, and so the specifier, fail.
    const auto trimmed = text::trim_space(input);
    if (!trimmed) return std::nullopt;
    std::string_view s = *trimmed;
    Specifier spec;
    bool have_op = false;
    // Longer spellings come first in kOperators, so "===1.0" reads as Arbitrary and not as "=="
    // followed by "=1.0".
    for (const auto& o : kOperators) {
        if (s.substr(0, o.text.size()) == o.text) {
            spec.op = o.op;
            s.remove_prefix(o.text.size());
            have_op = true;
            break;
        }
    }
    if (!have_op) return std::nullopt;
    // A part of valid text: trimming cannot fail.
    s = text::trim_space(s).value_or(std::string_view{});
    if (s.empty()) return std::nullopt;
    // Taken before ".*" is removed, so to_string still prints "==1.2.*".
    spec.version_text = std::string(s);

    if (spec.op == Operator::Arbitrary) {
        // Anything without white space, ";" or ")".
        if (text::contains_space(s) || s.find_first_of(";)") != std::string_view::npos) return std::nullopt;
        return spec;
    }
    // The version part never holds white space of its own; parse_version
    // would trim it, so refuse it here.
    if (text::contains_space(s)) return std::nullopt;

    // Only "==" and "!=" take ".*" or a local label; a wildcard version may hold no pre, post or
    // dev part, and "~=1" is refused for having a single release component.
    const bool wildcard_allowed = spec.op == Operator::Equal || spec.op == Operator::NotEqual;
    if (wildcard_allowed && s.ends_with(".*")) {
        spec.wildcard = true;
        s.remove_suffix(2);
    }
    auto v = parse_version(s);
    if (!v) return std::nullopt;
    if (spec.wildcard && (v->pre || v->post || v->dev || v->has_local())) return std::nullopt;
    if (!wildcard_allowed && v->has_local()) return std::nullopt;
    if (spec.op == Operator::Compatible && v->release.size() < 2) return std::nullopt;
    spec.version = std::move(*v);
    return spec;
}

SpecifierSetParse parse_specifier_set(std::string_view input) {
    SpecifierSetParse out;
    // The input is checked as UTF-8 once; cutting at the ASCII comma keeps each piece valid, so
    // the value_or below never falls back.
    if (!text::trim_space(input)) {
        out.error = "Invalid specifier set: not valid UTF-8";
        return out;
    }
    SpecifierSet set;
    std::size_t start = 0;
    // "<=" makes the text after the last comma a piece too; empty pieces are skipped, so "", ","
    // and ">=1,,<2," all parse, the first two to the empty set.
    while (start <= input.size()) {
        std::size_t comma = input.find(',', start);
        if (comma == std::string_view::npos) comma = input.size();
        const std::string_view piece =
            text::trim_space(input.substr(start, comma - start)).value_or(std::string_view{});
        if (!piece.empty()) {
            auto spec = parse_specifier(piece);
            if (!spec) {
                out.error = "Invalid specifier: '" + std::string(piece) + "'";
                return out;
            }
            set.specifiers.push_back(std::move(*spec));
        }
        start = comma + 1;
    }
    out.set = std::move(set);
    return out;
}

std::string to_string(const Specifier& s) { return std::string(spelling(s.op)) + s.version_text; }

std::string to_string(const SpecifierSet& s) {
    std::vector<std::string> parts;
    parts.reserve(s.specifiers.size());
    for (const Specifier& spec : s.specifiers) parts.push_back(to_string(spec));
    // The printed form does not depend on written order: ">=3.10, <4" prints as "<4,>=3.10",
    // because '<' sorts before '>'.
    std::sort(parts.begin(), parts.end());
    std::string out;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out += ',';
        out += parts[k];
    }
    return out;
}

bool contains(const Specifier& spec, const Version& v, Prereleases pre) {
    if (pre == Prereleases::Exclude && v.is_prerelease()) return false;
    // For "===" v is compared in normal form, so "===1.0" matches a version parsed from "v1.0".
    return matches(spec, v, spec.op == Operator::Arbitrary ? to_string(v) : std::string());
}

bool contains(const SpecifierSet& set, const Version& v, Prereleases pre) {
    // Only "===" looks at the text, so the normal form is built only for it.
    bool arbitrary = false;
    for (const Specifier& s : set.specifiers) arbitrary = arbitrary || s.op == Operator::Arbitrary;
    return set_matches(set, v, arbitrary ? to_string(v) : std::string(), pre);
}

bool contains_text(const SpecifierSet& set, std::string_view version_text, Prereleases pre) {
    // A parsed text keeps its own spelling for "===", unlike contains, which compares the normal
    // form.
    if (auto v = parse_version(version_text)) return set_matches(set, *v, version_text, pre);
    // An unparsable text can meet only "===" specifiers, any other rejects it; the empty set
    // accepts it, and the pre-release policy plays no part.
    for (const Specifier& s : set.specifiers) {
        if (s.op != Operator::Arbitrary) return false;
        if (!zorvan::text::equals_ignore_ascii_case(version_text, s.version_text)) return false;
    }
    return true;
}

}  // namespace zorvan::pep440
