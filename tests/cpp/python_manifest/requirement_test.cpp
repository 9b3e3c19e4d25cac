/*
 * Exercises three helpers: normalize_name, parse_requirement and scan_setup_py. normalize_name
 * canonicalises a package name. parse_requirement splits one requirement line into a normalised
 * name, a specifier, extras and markers, and tags the result with a group and a source path.
 * scan_setup_py finds framework names that appear inside quoted text in setup.py source.
 */
#include "ecosystems/python/manifest/requirement.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ecosystems/python/norm/names.hpp"

namespace zorvan::python {
namespace {

struct NameCase {
    const char* in;
    const char* out;
};

class NormalizeName : public ::testing::TestWithParam<NameCase> {};

TEST_P(NormalizeName, Normalises) { EXPECT_EQ(normalize_name(GetParam().in), GetParam().out); }

// Any run of '.', '-' and '_' becomes one '-', and leading or trailing separators are dropped, so
// "a.-b_" gives "a-b". Only ASCII letters are lowercased ("ÄB" gives "Äb"), and an empty or
// all-separator name gives "".
INSTANTIATE_TEST_SUITE_P(Cases, NormalizeName,
                         ::testing::Values(NameCase{"Zope.Interface", "zope-interface"},
                                           NameCase{"Foo__Bar", "foo-bar"}, NameCase{"pkg-", "pkg"},
                                           NameCase{"._-a", "a"}, NameCase{"a-_.-b", "a-b"}, NameCase{"", ""},
                                           NameCase{"---", ""}, NameCase{"ÄB", "Äb"}, NameCase{"Django", "django"},
                                           NameCase{"a.-b_", "a-b"}));

// A nullptr name marks a rejected line. For markers, nullopt means there was no ';', while an
// empty string means a ';' with nothing after it.
struct ReqCase {
    const char* in;
    const char* name;  // nullptr: rejected
    const char* specifier;
    std::vector<std::string> extras;
    std::optional<std::string> markers;
};

class ParseRequirement : public ::testing::TestWithParam<ReqCase> {};

TEST_P(ParseRequirement, SplitsNameExtrasSpecifierMarkers) {
    const ReqCase& c = GetParam();
    const auto dep = parse_requirement(c.in, "project", "requirements.txt");
    if (!c.name) {
        // dep->name is streamed only when the check fails, which is when dep holds a value.
        EXPECT_FALSE(dep) << dep->name;
        return;
    }
    ASSERT_TRUE(dep);
    EXPECT_EQ(dep->name, c.name);
    EXPECT_EQ(dep->specifier, c.specifier);
    EXPECT_EQ(dep->extras, c.extras);
    EXPECT_EQ(dep->markers, c.markers);
    EXPECT_EQ(dep->group, "project");
    EXPECT_EQ(dep->source.path, "requirements.txt");
    EXPECT_FALSE(dep->source.span);
}

// The name is normalised, and the specifier keeps the rest of the text as written, including "@
// url" and parentheses. Extras split on commas with blanks dropped, and an unclosed '[' stays in
// the specifier. Markers split at the first ';' only, so "a==1;b;c" keeps "b;c". No-break and
// ideographic spaces are trimmed, and a tab ends the name. Empty lines, comments, options, a
// leading '_', URLs, ',', '/' and invalid UTF-8 are all rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseRequirement,
    ::testing::Values(
        ReqCase{"Requests[Security, socks] >= 2.8 ; python_version < '3.8'",
                "requests",
                ">= 2.8",
                {"Security", "socks"},
                "python_version < '3.8'"},
        ReqCase{"flask", "flask", "", {}, std::nullopt},
        ReqCase{"pkg @ https://example.com/pkg.zip", "pkg", "@ https://example.com/pkg.zip", {}, std::nullopt},
        ReqCase{"requests (>=2.0)", "requests", "(>=2.0)", {}, std::nullopt},
        ReqCase{"Zope.Interface~=5.0", "zope-interface", "~=5.0", {}, std::nullopt},
        ReqCase{"a;", "a", "", {}, std::string("")}, ReqCase{"a[x, ,y]", "a", "", {"x", "y"}, std::nullopt},
        ReqCase{"a[x", "a", "[x", {}, std::nullopt}, ReqCase{"a [x]==1", "a", "==1", {"x"}, std::nullopt},
        ReqCase{"a[]", "a", "", {}, std::nullopt}, ReqCase{"a==1;b;c", "a", "==1", {}, std::string("b;c")},
        ReqCase{"\u00a0 a\u3000", "a", "", {}, std::nullopt}, ReqCase{"a\tb", "a", "b", {}, std::nullopt},
        ReqCase{"", nullptr, "", {}, std::nullopt}, ReqCase{"   ", nullptr, "", {}, std::nullopt},
        ReqCase{"# comment", nullptr, "", {}, std::nullopt}, ReqCase{"-e .", nullptr, "", {}, std::nullopt},
        ReqCase{"_a", nullptr, "", {}, std::nullopt},
        ReqCase{"git+https://github.com/x/y", nullptr, "", {}, std::nullopt},
        ReqCase{"a,b", nullptr, "", {}, std::nullopt}, ReqCase{"a/b", nullptr, "", {}, std::nullopt},
        ReqCase{"\xff", nullptr, "", {}, std::nullopt}, ReqCase{"a\xff", nullptr, "", {}, std::nullopt}));

// raw holds the line after trimming, so surrounding spaces and a trailing carriage return are
// gone.
TEST(ParseRequirement, RawIsTrimmedText) {
    const auto dep = parse_requirement("  requests==2.31.0 \r", "g", "p");
    ASSERT_TRUE(dep);
    EXPECT_EQ(dep->raw, "requests==2.31.0");
}

// Only recognised framework names are returned, normalised, so "requests" and "demo" are ignored,
// 'fastapi_slim' becomes "fastapi-slim", and the extras suffix of 'FastAPI[all]' is dropped.
TEST(ScanSetupPy, FindsQuotedFrameworkNamesOnly) {
    const std::string text = R"(
from setuptools import setup
setup(name="demo", install_requires=["Flask>=2", 'FastAPI[all]', "requests", 'fastapi_slim'],
      description='uses django templates')
# "django" in a comment still counts: this is a textual scan
)";
    // "django" is found both in the description string and in the comment line.
    EXPECT_EQ(scan_setup_py(text), (std::set<std::string>{"django", "fastapi", "fastapi-slim", "flask"}));
    EXPECT_TRUE(scan_setup_py("setup(name='x')").empty());
    EXPECT_TRUE(scan_setup_py("").empty());
    // The piece after an unpaired quote still counts (odd position of the split).
    EXPECT_EQ(scan_setup_py("x = 'a' + 'flask"), (std::set<std::string>{"flask"}));
    // A piece between the 2nd and 3rd quote is outside any string.
    EXPECT_TRUE(scan_setup_py("'a' flask 'b'").empty());
}

}  // namespace
}  // namespace zorvan::python
