// PEP 440 versions and version specifiers.
//
// parse_version accepts every spelling PEP 440 allows (leading "v", surrounding
// whitespace, any letter case, "-"/"_"/"." separators, implicit post releases
// such as "1.0-1", "alpha"/"beta"/"c"/"pre"/"preview"/"rev"/"r" spellings) and
// keeps the normalised parts. Numbers are kept as digit strings without leading
// zeros, so arbitrarily large components compare correctly and never overflow.
// Ordering and specifier matching follow PEP 440 as the PyPA `packaging`
// library implements them.
#pragma once

#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::pep440 {

enum class PreKind : char { Alpha = 'a', Beta = 'b', Rc = 'c' };

struct PreRelease {
    PreKind kind = PreKind::Alpha;
    std::string number = "0";  // digit string, no leading zeros
};

// One dot-separated part of a local version label ("ubuntu", "1").
struct LocalPart {
    bool numeric = false;
    std::string text;  // lower case; digits without leading zeros when numeric
};

struct Version {
    std::string epoch = "0";           // digit string, no leading zeros
    std::vector<std::string> release;  // at least one component
    std::optional<PreRelease> pre;
    std::optional<std::string> post;  // digit string
    std::optional<std::string> dev;   // digit string
    std::vector<LocalPart> local;     // empty when there is no local label

    bool is_prerelease() const { return pre.has_value() || dev.has_value(); }
    bool is_postrelease() const { return post.has_value(); }
    bool is_devrelease() const { return dev.has_value(); }
    bool has_local() const { return !local.empty(); }
};

// Parses a version; nullopt when the text is not a PEP 440 version.
std::optional<Version> parse_version(std::string_view text);

// Normalised form, e.g. "1!2.0rc1.post3.dev4+ubuntu.1"; "v1.0-ALPHA" -> "1.0a0".
std::string to_string(const Version& v);

// The version without its local label / without pre, post, dev and local parts.
Version public_version(const Version& v);
Version base_version(const Version& v);

// Total PEP 440 order: "1.0" == "1.0.0", dev < pre < release < post,
// "1.0.dev1" < "1.0a1", a local label sorts after the same public version.
std::strong_ordering compare(const Version& a, const Version& b);
inline std::strong_ordering operator<=>(const Version& a, const Version& b) { return compare(a, b); }
inline bool operator==(const Version& a, const Version& b) { return compare(a, b) == 0; }

enum class Operator {
    Compatible,    // ~=
    Equal,         // ==
    NotEqual,      // !=
    LessEqual,     // <=
    GreaterEqual,  // >=
    Less,          // <
    Greater,       // >
    Arbitrary,     // ===
};

struct Specifier {
    Operator op = Operator::Equal;
    std::string version_text;        // the version as written, whitespace removed
    bool wildcard = false;           // "==1.2.*" / "!=1.2.*"
    std::optional<Version> version;  // absent only for ===; without ".*" when wildcard
};

struct SpecifierSet {
    std::vector<Specifier> specifiers;  // in written order; empty set matches everything
};

struct SpecifierSetParse {
    std::optional<SpecifierSet> set;  // present on success
    std::string error;                // readable reason when set is absent
};

// Parses one specifier such as ">= 1.0" or "==1.2.*".
std::optional<Specifier> parse_specifier(std::string_view text);

// Parses a comma-separated specifier set such as ">=3.10, <4"; the empty text
// (or only whitespace) is the empty set.
SpecifierSetParse parse_specifier_set(std::string_view text);

// Operator spelling plus the version text, e.g. ">=1.0".
std::string to_string(const Specifier& s);
// Specifiers in byte order of their string forms, joined by ",".
std::string to_string(const SpecifierSet& s);

// Treatment of pre-releases (and dev releases) in matching.
enum class Prereleases {
    // A lone candidate is accepted even when it is a pre-release, because no
    // final release is on offer ("if only pre-releases match, allow them");
    // for a single version this is the same answer as Allow.
    Default,
    // Pre-releases match like final releases. The exclusive comparisons keep
    // their own rules: "<V" admits no pre-release of V unless V is one, and
    // ">V" admits no local version of V nor, unless V is a post- or dev
    // release, a post-release of V.
    Allow,
    Exclude,  // pre-releases never match, even when a specifier names one
};

bool contains(const Specifier& spec, const Version& v, Prereleases pre = Prereleases::Default);
bool contains(const SpecifierSet& set, const Version& v, Prereleases pre = Prereleases::Default);

// As contains, for a version given as text: an unparsable text matches only
// "===" specifiers (case-insensitive string equality) or the empty set.
bool contains_text(const SpecifierSet& set, std::string_view version_text, Prereleases pre = Prereleases::Default);

}  // namespace zorvan::pep440
