/*
 * Checks scan_module, which reads Python source text and returns a ModuleSummary of FastAPI
 * application bindings, factory functions, router use, from-imports, module-level names and syntax
 * errors. A parameterised table drives the binding, factory and router fields. Separate tests
 * cover from-import records, the set of module-level names, and how syntax errors are capped and
 * placed. Each test calls scan_module once on a literal string and compares fields of the result,
 * so no state passes between tests.
 */
#include "ecosystems/python/entrypoint/module_scan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvan::python {
namespace {

using Names = std::vector<std::string>;

// One table row: a label, the Python source, the expected instance bindings in source order (a
// name bound twice appears twice), the expected factory function names, and whether a router is
// expected.
struct ScanCase {
    const char* name;
    const char* source;
    Names instances;
    Names factories;
    bool router;
};

// gtest finds this overload by argument-dependent lookup and uses it to print the parameter, so a
// failing row is named by its label instead of a dump of its fields.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, FindsInstancesFactoriesAndRouters) {
    const ScanCase& c = GetParam();
    // Only the three FastAPI-related fields are compared, so a row may contain syntax errors or
    // unrelated imports without affecting the check.
    const ModuleSummary s = scan_module(c.source);
    EXPECT_EQ(s.instance_bindings, c.instances);
    EXPECT_EQ(s.factory_functions, c.factories);
    EXPECT_EQ(s.router_used, c.router);
}

// Rows pin down the rules. A FastAPI() call counts when the callee is an imported alias, one
// attribute on an imported package, or a parenthesised name, but not a two-level chain or an
// import from a submodule. Only plain or annotated assignments at top level count: each chained
// target is listed, while tuple targets and bodies of if and try are not. A factory needs a
// top-level def that returns the call directly or is annotated as returning FastAPI, and a call to
// it binds even before its def. An import after the use, or an unclosed call, still counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanTest,
    ::testing::Values(
        ScanCase{"alias", "from fastapi import FastAPI as F\napp = F()\n", {"app"}, {}, false},
        ScanCase{"package_alias", "import fastapi as fa\napp = fa.FastAPI()\n", {"app"}, {}, false},
        ScanCase{
            "chain_too_deep", "import fastapi.applications\napp = fastapi.applications.FastAPI()\n", {}, {}, false},
        ScanCase{"submodule_import", "from fastapi.applications import FastAPI\napp = FastAPI()\n", {}, {}, false},
        ScanCase{"no_call", "from fastapi import FastAPI\napp = FastAPI\n", {}, {}, false},
        ScanCase{"chained_targets", "from fastapi import FastAPI\na = b = FastAPI()\n", {"a", "b"}, {}, false},
        ScanCase{"tuple_target", "from fastapi import FastAPI\nx, y = FastAPI(), FastAPI()\n", {}, {}, false},
        ScanCase{"annotated", "from fastapi import FastAPI\napp: FastAPI = FastAPI()\n", {"app"}, {}, false},
        ScanCase{"bare_annotation", "from fastapi import FastAPI\napp: FastAPI\n", {}, {}, false},
        ScanCase{
            "inside_if_and_try",
            "from fastapi import FastAPI\nif x:\n    app = FastAPI()\ntry:\n    api = FastAPI()\nexcept E:\n    pass\n",
            {},
            {},
            false},
        ScanCase{"bound_twice",
                 "from fastapi import FastAPI\napp = FastAPI()\napp = FastAPI()\n",
                 {"app", "app"},
                 {},
                 false},
        ScanCase{"factory_return_in_if",
                 "from fastapi import FastAPI\ndef make():\n    if x:\n        return FastAPI()\n",
                 {},
                 {},
                 false},
        ScanCase{"factory_annotated_empty_body",
                 "from fastapi import FastAPI\ndef make() -> FastAPI: ...\nasync def amake():\n    return FastAPI()\n",
                 {},
                 {"make", "amake"},
                 false},
        ScanCase{"factory_defined_later",
                 "from fastapi import FastAPI\napp = create_app()\ndef create_app():\n    return FastAPI()\n",
                 {"app"},
                 {"create_app"},
                 false},
        ScanCase{"router_call", "from fastapi import APIRouter\nrouter = APIRouter()\n", {}, {}, true},
        ScanCase{"router_import_alone", "from fastapi import APIRouter as R\n", {}, {}, true},
        ScanCase{"router_via_package", "import fastapi\nr = fastapi.APIRouter()\n", {}, {}, true},
        ScanCase{"import_after_use", "app = FastAPI()\nfrom fastapi import FastAPI\n", {"app"}, {}, false},
        ScanCase{"unfinished_call", "from fastapi import FastAPI\napp = FastAPI(\n", {"app"}, {}, false},
        ScanCase{
            "parenthesised_call", "from fastapi import FastAPI\napp = (FastAPI)(title='x')\n", {"app"}, {}, false}));

// Only from-imports at module top level are recorded, as bound name, module, imported name and
// level. The two-dot import, the star import and the import inside if are dropped, and a bare from
// . import y has an empty module.
TEST(ModuleScan, RecordsFromImportsOfLevelZeroAndOne) {
    const ModuleSummary s = scan_module(
        "from .routes import app as application\nfrom .. import x\nfrom . import y\nfrom a.b import c, *\n"
        "if z:\n    from q import w\n");
    const std::vector<FromImportRecord> expected = {
        {"application", "routes", "app", 1},
        {"y", "", "y", 1},
        {"c", "a.b", "c", 0},
    };
    EXPECT_EQ(s.from_imports, expected);
}

TEST(ModuleScan, CollectsModuleLevelNames) {
    const ModuleSummary s = scan_module(
        "import os.path\nimport a.b as ab\nfrom m import n as o, p\nclass K: x = 1\ndef f(): inner = 1\n"
        "v: int\n(w) = 1\nt.u = 2\nif c:\n    i1 = 1\nelif d:\n    import e.f\nelse:\n    def g(): pass\n"
        "try:\n    t1 = 1\nexcept E:\n    t2 = 2\nelse:\n    t3 = 3\nfinally:\n    t4 = 4\n"
        "for loop_var in r:\n    in_loop = 1\nwith cm as w2:\n    in_with = 1\n");
    // Names come from top-level statements and from every branch of if, elif, else and of try,
    // except, else, finally, but not from bodies of def, class, for or with; neither the for
    // target nor the with alias is recorded. A bare annotation binds v, a parenthesised target
    // binds w, an attribute target binds nothing, and import os.path yields both os and os.path.
    const std::set<std::string, std::less<>> expected = {"K",       "ab", "e",  "f",  "g",  "i1", "o", "os",
                                                         "os.path", "p",  "t1", "t2", "t3", "t4", "v", "w"};
    EXPECT_EQ(s.module_names, expected);
}

TEST(ModuleScan, ReportsAtMostFiveErrorsWithCodePointColumns) {
    // Each of the seven lines has one error, but only the first five are kept.
    const ModuleSummary seven = scan_module("a = )\nb = )\nc = )\nd = )\ne = )\nf = )\ng = )\n");
    EXPECT_EQ(seven.syntax_errors.size(), 5u);
    // Two non-ASCII characters, then the faulty token in column 3.
    const ModuleSummary wide = scan_module("x = 1\n\xc3\xa9\xc3\xa9)\n");
    ASSERT_FALSE(wide.syntax_errors.empty());
    // Columns count code points from 1: the ')' follows four bytes but only two characters, so it
    // starts in column 3 rather than 5, and its span ends at column 4.
    EXPECT_EQ(wide.syntax_errors[0].span, (Span{2, 3, 2, 4}));
    // A byte order mark does not count: an error at the first character of
    // line 1 is in column 1.
    const ModuleSummary bom = scan_module("\xef\xbb\xbf)\n");
    ASSERT_FALSE(bom.syntax_errors.empty());
    // The reported error is the ')' itself; the three marker bytes before it are not reported.
    EXPECT_EQ(bom.syntax_errors[0].message, "unmatched ')'");
    EXPECT_EQ(bom.syntax_errors[0].span.start_line, 1u);
    EXPECT_EQ(bom.syntax_errors[0].span.start_col, 1u);
}

}  // namespace
}  // namespace zorvan::python
