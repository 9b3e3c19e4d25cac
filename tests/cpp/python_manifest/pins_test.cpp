/*
 * Tests the reading of Python version pins from .python-version and .tool-versions files in
 * inventory file sets. The search looks in the application directory and each parent up to the
 * root, nearest first. The nearest existing file decides, even when it yields nothing, except that
 * a .tool-versions without a python line lets the search go on. check_requires_python compares
 * parseable pins against a requires-python specifier and reports each contradiction as a ZR700
 * warning. A shared PinBudget carries pin and byte spending across calls; running out makes a file
 * read as unavailable and marks the file set incomplete.
 */
#include "ecosystems/python/norm/pins.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"

namespace zorvan::python {
namespace {

using testing_support::inventory;
using Files = std::map<std::string, std::optional<std::string>>;

std::vector<std::string> summary(const std::vector<VersionPin>& pins) {
    std::vector<std::string> out;
    // Each pin is rendered as "source=value", so expectations show which file supplied each value.
    for (const VersionPin& p : pins) out.push_back(p.source + "=" + p.value);
    return out;
}
using Strings = std::vector<std::string>;

TEST(PinSearchDirs, NearestFirst) {
    // Directories run from the application up to the root, written as "".
    EXPECT_EQ(pins::pin_search_dirs("a/b"), (Strings{"a/b", "a", ""}));
    EXPECT_EQ(pins::pin_search_dirs(""), (Strings{""}));
    // "." is the root too, so it yields the same single entry as "".
    EXPECT_EQ(pins::pin_search_dirs("."), (Strings{""}));
}

struct PinCase {
    const char* name;
    Files files;
    const char* dir;
    Strings pins;  // python_pins
};

class PythonPins : public ::testing::TestWithParam<PinCase> {};

TEST_P(PythonPins, Union) {
    const fileset::FileSet fs = inventory(GetParam().files);
    EXPECT_EQ(summary(python_pins(fs, GetParam().dir)), GetParam().pins);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PythonPins,
    ::testing::Values(
        PinCase{"two_lines_and_comment",
                {{".python-version", "3.12\r\n# comment\n3.11 # why\n"}},
                "",
                {".python-version=3.11", ".python-version=3.12"}},
        PinCase{"nearest_python_version_wins",
                {{".python-version", "3.10\n"}, {"apps/api/.python-version", "3.12\n"}},
                "apps/api",
                {"apps/api/.python-version=3.12"}},
        PinCase{"empty_nearer_file_still_hides",
                {{".python-version", "3.10\n"}, {"a/.python-version", "# none\n"}},
                "a",
                {}},
        PinCase{"unicode_whitespace_tokens",
                {{".python-version", "3.11\u00a03.12\u3000 pypy3.10\n"}},
                ".",
                {".python-version=3.11", ".python-version=3.12", ".python-version=pypy3.10"}},
        PinCase{"tool_versions_falls_through",
                {{"a/.tool-versions", "nodejs 20\n"}, {".tool-versions", "  python 3.12.1 3.11.7 # x\n"}},
                "a",
                {".tool-versions=3.11.7", ".tool-versions=3.12.1"}},
        PinCase{"tool_versions_case_sensitive", {{".tool-versions", "Python 3.12\n"}}, "", {}},
        PinCase{"tool_versions_tool_alone_ends_search",
                {{"a/.tool-versions", "python\n"}, {".tool-versions", "python 3.9\n"}},
                "a",
                {}},
        PinCase{"both_sources_kept",
                {{".python-version", "3.12\n3.12\n"}, {".tool-versions", "python 3.12\n"}},
                "",
                {".python-version=3.12", ".tool-versions=3.12"}},
        PinCase{
            "first_python_line_only", {{".tool-versions", "python 3.12\npython 3.11\n"}}, "", {".tool-versions=3.12"}},
        PinCase{"not_supplied_stops", {{"a/.python-version", std::nullopt}, {".python-version", "3.9\n"}}, "a", {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ToolVersions, NodeNames) {
    const fileset::FileSet fs = inventory({{".tool-versions", "python 3.12\nnodejs 20.1 # lts\nnode 18\n"}});
    // Any listed name can match, but only the first matching line counts: "nodejs 20.1" wins, its
    // comment is dropped and "node 18" is ignored.
    EXPECT_EQ(summary(pins::read_tool_versions_pins(fs, "", {"node", "nodejs"})), (Strings{".tool-versions=20.1"}));
}

TEST(ToolVersions, UnreadableNearestEndsSearch) {
    const fileset::FileSet fs = inventory({{"a/.tool-versions", std::nullopt}, {".tool-versions", "python 3.12\n"}});
    // The nearest file exists but has no content, so the search ends there instead of reaching the
    // root's python 3.12.
    EXPECT_TRUE(pins::read_tool_versions_pins(fs, "a", {"python"}).empty());
    // The read records a request for that file in the file set.
    EXPECT_TRUE(fs.is_requested("a/.tool-versions"));
}

struct ContradictionCase {
    const char* name;
    const char* requires_python;
    Strings values;  // pins from ".python-version"
    Strings reported;
};

class RequiresPython : public ::testing::TestWithParam<ContradictionCase> {};

TEST_P(RequiresPython, ReportsContradictions) {
    std::vector<VersionPin> pins;
    for (const std::string& v : GetParam().values) pins.push_back(VersionPin{".python-version", v});
    Strings reported;
    // Every reported diagnostic must be a ZR700 warning at "." whose message follows the pattern
    // built below.
    for (const Diagnostic& d : check_requires_python(GetParam().requires_python, pins, "")) {
        EXPECT_EQ(d.code, "ZR700");
        EXPECT_EQ(d.severity, "warning");
        EXPECT_EQ(d.path, ".");
        reported.push_back(d.message);
    }
    Strings expected;
    for (const std::string& v : GetParam().reported) {
        expected.push_back("contradictory Python version pins: .python-version pins " + v + " but requires-python is " +
                           GetParam().requires_python);
    }
    EXPECT_EQ(reported, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequiresPython,
    ::testing::Values(ContradictionCase{"below", ">=3.10", {"3.9"}, {"3.9"}},
                      ContradictionCase{"v_prefix_kept_in_message", ">=3.10", {"v3.9", "Vv3.11"}, {"v3.9"}},
                      ContradictionCase{"implicit_zero", "==3.12.1", {"3.12"}, {"3.12"}},
                      ContradictionCase{"unparsable_pins_skipped", ">=3.10", {"system", "pypy3.10", "3.x"}, {}},
                      ContradictionCase{"not_a_specifier", "latest", {"2.7"}, {}},
                      ContradictionCase{"range", ">=3.10,<4", {"3.11", "4.0", "3.10.0"}, {"4.0"}},
                      ContradictionCase{"prerelease_pin", ">=3.12", {"3.13.0rc1"}, {}},
                      ContradictionCase{"wildcard", "==3.11.*", {"3.11.4", "3.12"}, {"3.12"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(RequiresPythonPath, NestedDirectory) {
    const auto d = check_requires_python(">=3.10", {VersionPin{"apps/api/.python-version", "3.8"}}, "apps/api");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].path, "apps/api");
    // The message names the pin's own source path, and the diagnostic carries the application
    // directory.
    EXPECT_EQ(d[0].message,
              "contradictory Python version pins: apps/api/.python-version pins 3.8 but requires-python is >=3.10");
}

// One budget covers every application of an analysis: a pin file near the
// root is paid for once per application that reads it. Running out reads as
// an unavailable file (or ends the file at the last affordable token) and
// marks the file set incomplete; a budget spent exactly to zero does not.
TEST(PinBudget, SharedAcrossApplications) {
    // Neither file exists under "a", so the search falls through to the root for both kinds.
    const fileset::FileSet fs =
        inventory(Files{{".python-version", "3.12 3.11\n"}, {".tool-versions", "python 3.10 3.9\n"}});
    pins::PinBudget budget;
    budget.pins = 6;
    // Application "a" takes four pins (two per file), leaving 2 of the 6.
    EXPECT_EQ(summary(python_pins(fs, "a", &budget)),
              (Strings{".python-version=3.11", ".python-version=3.12", ".tool-versions=3.10", ".tool-versions=3.9"}));
    EXPECT_FALSE(budget.exhausted);
    EXPECT_FALSE(fs.incomplete);
    // "b" affords exactly .python-version's two pins; with nothing left, .tool-versions cannot be
    // read, which exhausts the budget.
    EXPECT_EQ(summary(python_pins(fs, "b", &budget)), (Strings{".python-version=3.11", ".python-version=3.12"}));
    EXPECT_TRUE(budget.exhausted);
    EXPECT_TRUE(fs.incomplete);
    // An exhausted budget gives every later application no pins.
    EXPECT_TRUE(python_pins(fs, "c", &budget).empty());

    const fileset::FileSet small = inventory(Files{{".python-version", "3.12\n"}, {"a/.tool-versions", "nodejs 20\n"}});
    pins::PinBudget bytes;
    // "3.12\n" is exactly 5 bytes, so reading it spends the byte budget to zero without exhausting
    // it.
    bytes.bytes = 5;
    EXPECT_EQ(summary(pins::read_nearest_pin_file(small, "a", ".python-version", &bytes)),
              (Strings{".python-version=3.12"}));
    EXPECT_FALSE(bytes.exhausted);
    // The next file costs more than is left: it reads as unavailable.
    EXPECT_TRUE(pins::read_tool_versions_pins(small, "a", {"node"}, &bytes).empty());
    EXPECT_TRUE(bytes.exhausted);
    EXPECT_TRUE(small.incomplete);
}

}  // namespace
}  // namespace zorvan::python
