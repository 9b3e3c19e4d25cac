#include "diagnostics/diagnostics.hpp"

#include <gtest/gtest.h>

namespace zorvan::diagnostics {
namespace {

TEST(Diagnostics, TemplatesFillArgumentsAsPlainText) {
    EXPECT_EQ(diagnostics::zr103("fastapi", ".").message, "fastapi dependency declared but no app object found");
    const Diagnostic d = diagnostics::zr111("app:app", "app.py");
    EXPECT_EQ(d.message,
              "entrypoint app:app is resolvable statically but not discoverable by runtime conventions; "
              "suggest adding `[tool.fastapi] entrypoint = \"app:app\"` to pyproject.toml");
    EXPECT_EQ(d.severity, "info");
    const Diagnostic b = diagnostics::zr802(500);
    EXPECT_EQ(b.message, "scan budget exceeded (max_files=500); result is partial");
    EXPECT_FALSE(b.path.has_value());
    EXPECT_EQ(diagnostics::zr700(".python-version", "3.8", ">=3.11", ".").message,
              "contradictory Python version pins: .python-version pins 3.8 but requires-python is >=3.11");
    EXPECT_EQ(diagnostics::zr801_pyproject_unreadable(2097152, "pyproject.toml").message,
              "filesystem entry was omitted: pyproject.toml is unreadable, non-UTF-8, or exceeds the "
              "2097152-byte parse cap");
    EXPECT_EQ(diagnostics::zr101({"fastapi", "django"}, ".").message,
              "multiple primary technologies detected in one application: fastapi, django");
    EXPECT_EQ(diagnostics::zr400("libs/x").path, std::optional<std::string>("."));
}

TEST(Diagnostics, OrderSortsByPathSpanCodeMessageAndDropsDuplicates) {
    std::vector<Diagnostic> ds;
    ds.push_back(diagnostics::zr200("b", "m.py", Span{3, 1, 3, 2}));
    ds.push_back(diagnostics::zr200("a", "m.py", Span{2, 5, 2, 6}));
    ds.push_back(diagnostics::zr200("a", "m.py", Span{2, 5, 9, 9}));  // differs only in span end
    ds.push_back(diagnostics::zr100());
    ds.push_back(diagnostics::zr801("x", "a"));
    ds.push_back(diagnostics::zr800("x", "a"));
    diagnostics::order_diagnostics(ds);
    ASSERT_EQ(ds.size(), 5u);
    EXPECT_EQ(ds[0].code, "ZR100");
    EXPECT_EQ(ds[1].code, "ZR800");
    EXPECT_EQ(ds[2].code, "ZR801");
    EXPECT_EQ(ds[3].span->start_line, 2u);
    EXPECT_EQ(ds[3].span->end_line, 2u);  // the first of the duplicates survives
    EXPECT_EQ(ds[4].span->start_line, 3u);
}

TEST(Diagnostics, PresentAndAbsentSpanDiffer) {
    Diagnostic a = diagnostics::zr801("x", "p");
    Diagnostic b = a;
    b.span = Span{0, 0, 0, 0};
    std::vector<Diagnostic> ds{a, b};
    diagnostics::order_diagnostics(ds);
    EXPECT_EQ(ds.size(), 2u);
}

}  // namespace
}  // namespace zorvan::diagnostics
