#include "fileset/test_data.hpp"

#include <gtest/gtest.h>

namespace zorvan::fileset {
namespace {

struct Case {
    const char* dir;
    bool test_data;
};

class TestDataDir : public ::testing::TestWithParam<Case> {};

TEST_P(TestDataDir, DecidesByWholeComponent) { EXPECT_EQ(is_test_data_dir(GetParam().dir), GetParam().test_data); }

INSTANTIATE_TEST_SUITE_P(
    Components, TestDataDir,
    ::testing::Values(
        // Every listed name, as the directory itself and as an ancestor.
        Case{"test", true}, Case{"tests", true}, Case{"__tests__", true}, Case{"fixtures", true},
        Case{"__fixtures__", true}, Case{"testdata", true}, Case{"test-data", true}, Case{"e2e", true},
        Case{"benchmark", true}, Case{"benchmarks", true}, Case{"template", true}, Case{"templates", true},
        Case{"packages/cli/test/fixtures/project-bun", true}, Case{"packages/next/e2e/fixtures/app", true},
        Case{"templates/astro-monorepo/apps/web", true}, Case{"a/b/__tests__", true},
        // Names that only contain or resemble one.
        Case{"", false}, Case{".", false}, Case{"apps/web", false}, Case{"testing", false}, Case{"contest", false},
        Case{"my-tests", false}, Case{"tests-app", false}, Case{"Tests", false}, Case{"TEMPLATES", false},
        Case{"e2e-dashboard", false}, Case{"packages/template-engine", false}, Case{"app/testsuite", false},
        // Degenerate spellings never crash and never match by accident.
        Case{"/", false}, Case{"a//b", false}, Case{"test/", true}, Case{"/tests", true}));

}  // namespace
}  // namespace zorvan::fileset
