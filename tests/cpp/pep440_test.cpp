/*
 * Tests parsing, normalising, ordering and matching of version strings and specifier sets in the
 * pep440 module. Version cases feed parse_version and compare to_string of the result with the
 * expected normal form, or expect rejection. Ordering tests walk chains whose adjacent pairs must
 * be strictly increasing, and check which spellings compare equal. Specifier cases check that
 * parse_specifier_set accepts or rejects, the text of each parsed specifier, and the answers of
 * contains_text and contains under the three Prereleases modes. Several tests feed numbers wider
 * than 64 bits and very long inputs, which must parse and compare exactly.
 */
#include "platform/pep440/pep440.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace zorvan::pep440 {
namespace {

// One spelling and its expected normal form. An empty normal marks text that parse_version must
// reject, so no case can expect a valid version to print as empty.
struct NormalCase {
    std::string input;
    std::string normal;  // empty: not a version
};

// gtest finds this overload by argument lookup and uses it to name a failing parameter as "input"
// -> "normal" instead of dumping the struct's bytes.
void PrintTo(const NormalCase& c, std::ostream* os) { *os << '"' << c.input << "\" -> \"" << c.normal << '"'; }

class VersionParse : public ::testing::TestWithParam<NormalCase> {};

TEST_P(VersionParse, NormalisesOrRejects) {
    const auto& c = GetParam();
    const auto v = parse_version(c.input);
    if (c.normal.empty()) {
        EXPECT_FALSE(v.has_value()) << to_string(*v);
    } else {
        // ASSERT rather than EXPECT ends the case here, so the dereference on the next line only
        // runs on a parsed value.
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(to_string(*v), c.normal);
    }
}

// Accepted spellings cover trimming of ASCII and Unicode white space, a leading v, leading zeros
// in epoch, release and local parts, and alternative names for post, pre and dev. For example
// "1.0-1" becomes "1.0.post1" because a dash followed by a number is an implicit post-release,
// "1.0c" becomes "1.0rc0" because a missing number means 0, and "0!1.0" prints without its zero
// epoch. Rejected texts include a second implicit post ("1.0-1-1"), empty dot segments, wildcards
// and non-ASCII look-alikes.
INSTANTIATE_TEST_SUITE_P(
    Spellings, VersionParse,
    ::testing::Values(
        NormalCase{"1.0", "1.0"}, NormalCase{" v1.0\n", "1.0"}, NormalCase{"V1.0", "1.0"},
        NormalCase{"\xc2\xa0"
                   "1.0\xe3\x80\x80",
                   "1.0"},  // NBSP and ideographic space trimmed
        NormalCase{"01.020", "1.20"}, NormalCase{"0001!1.0", "1!1.0"}, NormalCase{"0!1.0", "1.0"},
        NormalCase{"1.0-1", "1.0.post1"}, NormalCase{"1.0-r1", "1.0.post1"}, NormalCase{"1.0r", "1.0.post0"},
        NormalCase{"1.0.REV_2", "1.0.post2"}, NormalCase{"1.0-post-1", "1.0.post1"}, NormalCase{"1.0_pre.2", "1.0rc2"},
        NormalCase{"1.0PREVIEW", "1.0rc0"}, NormalCase{"1.0c", "1.0rc0"}, NormalCase{"1.0-Alpha-3", "1.0a3"},
        NormalCase{"1.0beta", "1.0b0"}, NormalCase{"1.0-dev", "1.0.dev0"}, NormalCase{"1.0dev-3", "1.0.dev3"},
        NormalCase{"1.0a.", "1.0a0"}, NormalCase{"1.0a.dev1", "1.0a0.dev1"}, NormalCase{"1.0a--1", "1.0a0.post1"},
        NormalCase{"1.0rc1-1", "1.0rc1.post1"}, NormalCase{"1.0-1.dev1", "1.0.post1.dev1"},
        NormalCase{"1.0rcdev", "1.0rc0.dev0"}, NormalCase{"1.0+a-b_c.D", "1.0+a.b.c.d"},
        NormalCase{"1.0+01.001", "1.0+1.1"}, NormalCase{"1!2.3rc4.post5.dev6+ubuntu.7", "1!2.3rc4.post5.dev6+ubuntu.7"},
        NormalCase{"123456789012345678901234567890.0", "123456789012345678901234567890.0"},
        // rejected
        NormalCase{"", ""}, NormalCase{" ", ""}, NormalCase{"v", ""}, NormalCase{"vv1", ""}, NormalCase{"1!", ""},
        NormalCase{"1!v1.0", ""}, NormalCase{"1.0.", ""}, NormalCase{"1..0", ""}, NormalCase{"1.0-", ""},
        NormalCase{"1.0-1-1", ""}, NormalCase{"1.0a1.", ""}, NormalCase{"1.0+", ""}, NormalCase{"1.0+a..b", ""},
        NormalCase{"1.0+x-", ""}, NormalCase{"1.0 +x", ""}, NormalCase{"1.0 .post1", ""}, NormalCase{"1.0re", ""},
        NormalCase{"1.*", ""}, NormalCase{"latest", ""}, NormalCase{"3.x", ""}, NormalCase{"pypy3.10", ""},
        NormalCase{"1.0\xe2\x80\x8b", ""},   // zero-width space is not white space
        NormalCase{"1.0-\xe2\x84\xaa", ""},  // Kelvin sign is not "k"
        NormalCase{"\xd9\xa1", ""},          // Arabic-Indic digit one
        NormalCase{"1.0\xff", ""}, NormalCase{std::string("1.0\0", 4), ""}));

// The 100000-digit release part comes back unchanged from release[0], so release numbers are kept
// as their digit text rather than as machine integers. The 50000-part release must parse. Adding
// one trailing dot to it must make it fail.
TEST(VersionParse, HugeInputsStayLinearAndExact) {
    const std::string digits(100000, '9');
    const auto v = parse_version(digits + ".1");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->release[0], digits);
    std::string many;
    for (int i = 0; i < 50000; ++i) many += "1.";
    many += "0";
    EXPECT_TRUE(parse_version(many));
    EXPECT_FALSE(parse_version(many + "."));
}

// Each list is strictly increasing.
TEST(VersionOrder, FollowsPep440) {
    // Each chain lists versions in ascending order. The first chain runs from dev to pre to final,
    // then local, then post, then a higher release, then a non-zero epoch. In local parts a name
    // sorts below a number ("1.0+abc" < "1.0+1"), and numbers compare by value ("1.0+2" <
    // "1.0+10"). The third chain checks 20- and 21-digit releases, which are past the 64-bit
    // range. The last chain shows that an extra local segment raises a version ("1.0+a" <
    // "1.0+a.0").
    const std::vector<std::vector<std::string>> chains = {
        {"1.0.dev0", "1.0a0.dev0", "1.0a0", "1.0a1.post1.dev0", "1.0a1.post1", "1.0b1", "1.0rc1", "1.0", "1.0+abc",
         "1.0+abc.1", "1.0+1", "1.0+2", "1.0+10", "1.0.post1.dev0", "1.0.post1", "1.0.1", "1!0.1"},
        {"0.9", "0.9.9", "1.0rc1", "1.0"},
        {"9", "10", "99999999999999999999", "100000000000000000000"},
        {"1.0+a", "1.0+a.0", "1.0+b", "1.0+0"},
    };
    for (const auto& chain : chains) {
        // Writing i + 1 < size keeps the bound correct for an empty chain, where size() - 1 would
        // wrap around.
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            const auto a = parse_version(chain[i]);
            const auto b = parse_version(chain[i + 1]);
            ASSERT_TRUE(a && b) << chain[i] << " " << chain[i + 1];
            // Both < and > are checked for every pair, so each operator is held to the same order.
            EXPECT_LT(*a, *b) << chain[i] << " < " << chain[i + 1];
            EXPECT_GT(*b, *a) << chain[i + 1] << " > " << chain[i];
        }
    }
}

// Equality ignores trailing zero release parts, the v prefix, letter case, separators and leading
// zeros in local numbers. A local part or a different epoch still makes two versions unequal.
TEST(VersionOrder, TrailingZerosAndSpellingsAreEqual) {
    EXPECT_EQ(*parse_version("1.0"), *parse_version("1.0.0.0"));
    EXPECT_EQ(*parse_version("v1.0-ALPHA1"), *parse_version("1.0a1"));
    EXPECT_EQ(*parse_version("1.0+01"), *parse_version("1.0+1"));
    EXPECT_NE(*parse_version("1.0+x"), *parse_version("1.0"));
    EXPECT_NE(*parse_version("0!1.0"), *parse_version("1!1.0"));
}

// The parts list follows the written order of the specifiers, unlike to_string of a whole set,
// which sorts them.
struct SpecCase {
    std::string specifiers;
    bool valid;
    std::vector<std::string> parts;  // to_string of each specifier when valid
};

void PrintTo(const SpecCase& c, std::ostream* os) { *os << '"' << c.specifiers << '"'; }

class SpecifierParse : public ::testing::TestWithParam<SpecCase> {};

TEST_P(SpecifierParse, AcceptsOrRejects) {
    const auto& c = GetParam();
    const auto p = parse_specifier_set(c.specifiers);
    // An invalid set must also carry a non-empty error text, which the early return below checks.
    ASSERT_EQ(p.set.has_value(), c.valid) << p.error;
    if (!c.valid) {
        EXPECT_FALSE(p.error.empty());
        return;
    }
    std::vector<std::string> parts;
    for (const auto& s : p.set->specifiers) parts.push_back(to_string(s));
    EXPECT_EQ(parts, c.parts);
}

// Accepted specifiers keep the version text as written ("== 1.*" prints "==1.*", ">=01.00" stays
// ">=01.00"). Only the white space between operator and version is dropped, and empty entries
// between commas are skipped. Rejections cover a missing or single "=" operator, two specifiers
// without a comma, "~=" with one release part, wildcards after ordering operators or after pre or
// local parts, local parts with "~=" or "<", and stray characters after "===".
INSTANTIATE_TEST_SUITE_P(
    Forms, SpecifierParse,
    ::testing::Values(SpecCase{"", true, {}}, SpecCase{" , ", true, {}}, SpecCase{">=3.10, <4", true, {">=3.10", "<4"}},
                      SpecCase{">=1,,<2", true, {">=1", "<2"}}, SpecCase{"== 1.*", true, {"==1.*"}},
                      SpecCase{">= v1.0", true, {">=v1.0"}}, SpecCase{"~=1.0a1", true, {"~=1.0a1"}},
                      SpecCase{"~=1!1.0", true, {"~=1!1.0"}}, SpecCase{"!=1.0+x", true, {"!=1.0+x"}},
                      SpecCase{"==1.0-1", true, {"==1.0-1"}}, SpecCase{"===Foo ", true, {"===Foo"}},
                      SpecCase{"\xc2\xa0>=1.0\xe2\x80\xa8,<2", true, {">=1.0", "<2"}},
                      SpecCase{">=01.00", true, {">=01.00"}},
                      // rejected
                      SpecCase{"1.0", false, {}}, SpecCase{">=", false, {}}, SpecCase{"=1.0", false, {}},
                      SpecCase{">=1.0 <2", false, {}}, SpecCase{"~=1", false, {}}, SpecCase{"~=1.0.*", false, {}},
                      SpecCase{"~=1.0+x", false, {}}, SpecCase{"<1.0+x", false, {}}, SpecCase{"<=1.0.*", false, {}},
                      SpecCase{"==1.0a1.*", false, {}}, SpecCase{"==1.0+x.*", false, {}},
                      SpecCase{"==1.*.*", false, {}}, SpecCase{"==1. *", false, {}}, SpecCase{"===", false, {}},
                      SpecCase{"===a b", false, {}}, SpecCase{"===a;b", false, {}}, SpecCase{"===a)", false, {}},
                      SpecCase{">=1.0;", false, {}}, SpecCase{"latest", false, {}},
                      SpecCase{">=1.0\xe2\x80\x8b", false, {}}, SpecCase{">=1\xff", false, {}}));

struct ContainsCase {
    std::string specifiers;
    std::string version;
    // One expected answer serves both Default and Allow; the test asserts that both modes agree.
    bool by_default;  // Prereleases::Default and Allow
    bool excluding;   // Prereleases::Exclude
};

void PrintTo(const ContainsCase& c, std::ostream* os) { *os << '"' << c.specifiers << "\" ? \"" << c.version << '"'; }

class SpecifierContains : public ::testing::TestWithParam<ContainsCase> {};

TEST_P(SpecifierContains, MatchesLikePackaging) {
    const auto& c = GetParam();
    const auto p = parse_specifier_set(c.specifiers);
    ASSERT_TRUE(p.set) << p.error;
    EXPECT_EQ(contains_text(*p.set, c.version), c.by_default);
    EXPECT_EQ(contains_text(*p.set, c.version, Prereleases::Allow), c.by_default);
    EXPECT_EQ(contains_text(*p.set, c.version, Prereleases::Exclude), c.excluding);
    // A parsed version must get the same answer from contains as its text gets from contains_text.
    // That second check is skipped for "===", which needs the written text.
    if (const auto v = parse_version(c.version)) {
        // The === specifier compares the written text; the rest see the same answer.
        if (c.specifiers.find("===") == std::string::npos) {
            EXPECT_EQ(contains(*p.set, *v), c.by_default);
        }
    }
}

// Worked cases from the table: "<2" rejects "2.0a1" and "2.0.dev1", because an exclusive bound
// does not admit pre-releases of its own release, while "1.9.dev1" passes. ">1.0" rejects
// "1.0.post1" and "1.0+x" but accepts "1.0.1a1". "==1.0" admits "1.0+local", but "==1.0+local"
// does not admit "1.0". "~=1.4.5" admits "1.4.9" but not "1.5". An unparsable "foo" passes only
// the empty set and a set made of "===foo" alone.
INSTANTIATE_TEST_SUITE_P(
    Rules, SpecifierContains,
    ::testing::Values(
        // requires-python style checks
        ContainsCase{">=3.10", "3.9", false, false}, ContainsCase{">=3.10,<4", "3.12", true, true},
        ContainsCase{"==3.12.1", "3.12", false, false}, ContainsCase{"==3.12", "3.12.0", true, true},
        // pre-releases: a lone pre-release candidate is accepted unless excluded
        ContainsCase{">=1.0", "2.0a1", true, false}, ContainsCase{"", "2.0a1", true, false},
        ContainsCase{">=1.0a1", "2.0a1", true, false}, ContainsCase{"==1.*", "1.0a1", true, false},
        // exclusive ordering
        ContainsCase{"<2", "2.0a1", false, false}, ContainsCase{"<2", "2.0.dev1", false, false},
        ContainsCase{"<2", "1.9.dev1", true, false}, ContainsCase{"<1.0a2", "1.0a1", true, false},
        ContainsCase{"<1.0.post1", "1.0a1", true, false}, ContainsCase{"<1.0.post1", "1.0.post1.dev0", false, false},
        ContainsCase{"<1.0", "1.0.dev0+x", false, false}, ContainsCase{">1.0", "1.0.post1", false, false},
        ContainsCase{">1.0", "1.0+x", false, false}, ContainsCase{">1.0", "1.0.1a1", true, false},
        ContainsCase{">1.0.post1", "1.0.post2", true, true}, ContainsCase{">1.0.post1", "1.0.post1+x", false, false},
        ContainsCase{">1.0a1", "1.0a1.post1", false, false}, ContainsCase{">1.0a1", "1.0.post1", true, true},
        ContainsCase{">1.0.dev0", "1.0.post1.dev0", true, false},
        // local versions
        ContainsCase{"==1.0", "1.0+local", true, true}, ContainsCase{"==1.0+local", "1.0", false, false},
        ContainsCase{"==1.0+local", "1.0+LOCAL", true, true}, ContainsCase{"<=1.0", "1.0+x", true, true},
        ContainsCase{"!=1.0", "1.0+x", false, false}, ContainsCase{"==1.0.*", "1.0.5+x", true, true},
        // compatible release and prefixes
        ContainsCase{"~=1.4.5", "1.4.9", true, true}, ContainsCase{"~=1.4.5", "1.5", false, false},
        ContainsCase{"~=1.4.5a4", "1.4.5", true, true}, ContainsCase{"~=1.4", "1.9", true, true},
        ContainsCase{"~=1.4", "2.0", false, false}, ContainsCase{"~=1!1.4", "1.5", false, false},
        ContainsCase{"==1.0.0.*", "1", true, true}, ContainsCase{"==1.0.*", "1.01.1", false, false},
        ContainsCase{"==1!1.*", "1.5", false, false}, ContainsCase{"!=1.*", "1.5", false, false},
        ContainsCase{"!=1.*", "2.0", true, true},
        // arbitrary equality compares the written text
        ContainsCase{"===foo", "FOO", true, true}, ContainsCase{"===1.0", "1.0.0", false, false},
        ContainsCase{"===1.0", "v1.0", false, false}, ContainsCase{"===1.0a1", "1.0a1", true, false},
        // unparsable versions
        ContainsCase{"", "foo", true, true}, ContainsCase{">=1", "foo", false, false},
        ContainsCase{"===foo,>=1", "foo", false, false}));

// The bounds lie just past the 64-bit unsigned range. "18446744073709551615.99" falls below the
// lower bound, and "18446744073709551617" falls below "18446744073709551617.0.1" only if every
// part is compared as an exact number.
TEST(SpecifierContains, HugeNumbersCompareExactly) {
    const auto p = parse_specifier_set(">=18446744073709551616, <18446744073709551617.0.1");
    ASSERT_TRUE(p.set);
    EXPECT_TRUE(contains(*p.set, *parse_version("18446744073709551616.0")));
    EXPECT_TRUE(contains(*p.set, *parse_version("18446744073709551617")));
    EXPECT_FALSE(contains(*p.set, *parse_version("18446744073709551615.99")));
}

// The set's text sorts specifiers by their bytes and joins them with bare commas. '<' sorts before
// '=', and '=' before '>'. "==1.*" sorts before "===Foo" because '1' is below '='.
TEST(SpecifierSetString, SortsSpecifiers) {
    const auto p = parse_specifier_set(">=1.0 , <2,  ==1.*, ===Foo ");
    ASSERT_TRUE(p.set);
    EXPECT_EQ(to_string(*p.set), "<2,==1.*,===Foo,>=1.0");
}

}  // namespace
}  // namespace zorvan::pep440
