/*
 * Tests the diagnostic constructors and order_diagnostics. Each zr helper fills its message
 * template with its arguments as plain text and sets code, severity and path. order_diagnostics
 * sorts by path, span start, code and message and drops duplicates. A randomized test pins its
 * result to exactly one stable sort of the whole list followed by unique.
 */
#include "diagnostics/diagnostics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

namespace zorvan::diagnostics {
namespace {

TEST(Diagnostics, TemplatesFillArgumentsAsPlainText) {
    EXPECT_EQ(diagnostics::zr103("fastapi", ".").message, "fastapi dependency declared but no app object found");
    const Diagnostic d = diagnostics::zr111("app:app", "app.py");
    // The entrypoint spec appears twice: once bare, and once inside the quoted TOML suggestion.
    EXPECT_EQ(d.message,
              "entrypoint app:app is resolvable statically but not discoverable by runtime conventions; "
              "suggest adding `[tool.fastapi] entrypoint = \"app:app\"` to pyproject.toml");
    EXPECT_EQ(d.severity, "info");
    const Diagnostic b = diagnostics::zr802(500);
    EXPECT_EQ(b.message, "scan budget exceeded (max_files=500); result is partial");
    // A budget diagnostic belongs to no file, so its path stays empty.
    EXPECT_FALSE(b.path.has_value());
    EXPECT_EQ(diagnostics::zr700(".python-version", "3.8", ">=3.11", ".").message,
              "contradictory Python version pins: .python-version pins 3.8 but requires-python is >=3.11");
    EXPECT_EQ(diagnostics::zr801_pyproject_unreadable(2097152, "pyproject.toml").message,
              "filesystem entry was omitted: pyproject.toml is unreadable, non-UTF-8, or exceeds the "
              "2097152-byte parse cap");
    // Technologies are joined with ", " in the order given.
    EXPECT_EQ(diagnostics::zr101({"fastapi", "django"}, ".").message,
              "multiple primary technologies detected in one application: fastapi, django");
    // zr400 is expected to report at path "." even though its argument is "libs/x".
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
    // Six go in and five come out: the two "a" entries at 2:5 compare equal, because the span end
    // is not part of the order.
    ASSERT_EQ(ds.size(), 5u);
    // A missing path sorts before any present one, so ZR100 leads. The two entries sharing a path
    // and lacking spans are then ordered by code, and the m.py entries follow by span start.
    EXPECT_EQ(ds[0].code, "ZR100");
    EXPECT_EQ(ds[1].code, "ZR800");
    EXPECT_EQ(ds[2].code, "ZR801");
    EXPECT_EQ(ds[3].span->start_line, 2u);
    EXPECT_EQ(ds[3].span->end_line, 2u);  // the first of the duplicates survives
    EXPECT_EQ(ds[4].span->start_line, 3u);
}

// Lists partly in order, partly not: the order (and which duplicate
// survives) is that of one stable sort of the whole list.
TEST(Diagnostics, OrderIsThatOfOneStableSort) {
    std::mt19937 rng(9);
    const auto sort_key = [](const Diagnostic& d) {
        return std::make_tuple(d.path.value_or(""), d.span ? d.span->start_line : 0, d.span ? d.span->start_col : 0,
                               d.code, d.message);
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<Diagnostic> ds;
        // Up to 39 diagnostics with three messages and three paths, about a third pathless and
        // half with a span, so ties and duplicates are frequent.
        const std::size_t count = rng() % 40;
        for (std::size_t i = 0; i < count; ++i) {
            Diagnostic d = diagnostics::zr801(std::string(1, static_cast<char>('a' + rng() % 3)),
                                              std::string(1, static_cast<char>('p' + rng() % 3)));
            if (rng() % 3 == 0) d.path.reset();
            if (rng() % 2 == 0)
                d.span = Span{static_cast<std::uint32_t>(rng() % 2), 0, static_cast<std::uint32_t>(i), 0};
            ds.push_back(std::move(d));
        }
        // A sorted run first, as producers leave them, then the rest.
        std::stable_sort(ds.begin(), ds.begin() + static_cast<std::ptrdiff_t>(rng() % (count + 1)),
                         [&](const Diagnostic& a, const Diagnostic& b) { return sort_key(a) < sort_key(b); });
        std::vector<Diagnostic> expected = ds;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](const Diagnostic& a, const Diagnostic& b) { return sort_key(a) < sort_key(b); });
        // Duplicates must also agree on whether a span is present. A span at 0:0 and an absent
        // span have equal keys here, but both must remain.
        expected.erase(std::unique(expected.begin(), expected.end(),
                                   [&](const Diagnostic& a, const Diagnostic& b) {
                                       return sort_key(a) == sort_key(b) && a.span.has_value() == b.span.has_value();
                                   }),
                       expected.end());
        diagnostics::order_diagnostics(ds);
        ASSERT_EQ(ds, expected) << "round " << round;
    }
}

TEST(Diagnostics, PresentAndAbsentSpanDiffer) {
    Diagnostic a = diagnostics::zr801("x", "p");
    Diagnostic b = a;
    b.span = Span{0, 0, 0, 0};
    std::vector<Diagnostic> ds{a, b};
    diagnostics::order_diagnostics(ds);
    // An absent span and a span of all zeros share the sort key, yet they are not duplicates, so
    // both stay.
    EXPECT_EQ(ds.size(), 2u);
}

}  // namespace
}  // namespace zorvan::diagnostics
