/*
 * Exercises parse_toml, which returns either a TomlValue tree or a TomlError, along with the path
 * and message helpers built on that tree. Table entries are stored sorted by key bytes, and every
 * value records its line and column. Errors carry a position and cover duplicate keys, NUL bytes
 * and invalid UTF-8. The parser handles non-ASCII text where white space is expected, and it caps
 * nesting at depth 64 whether the depth comes from arrays, inline tables, dotted keys or headers.
 */
#include "platform/toml/toml_tree.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zorvan::toml {
namespace {

// On error this records a non-fatal failure and returns a static default value, so the test can
// continue. On success the reference points into r, which the caller must keep alive.
const TomlValue& ok(const std::variant<TomlValue, TomlError>& r) {
    if (const auto* e = std::get_if<TomlError>(&r)) ADD_FAILURE() << e->message;
    static const TomlValue empty;
    const auto* v = std::get_if<TomlValue>(&r);
    return v ? *v : empty;
}

// An empty string means the parse succeeded, so the checks below assert a non-empty result.
std::string error_of(std::string_view text) {
    const auto r = parse_toml(text);
    const auto* e = std::get_if<TomlError>(&r);
    return e ? e->message : std::string();
}

TEST(TomlTree, ReadsValuesKeysInByteOrderAndPositions) {
    const auto r = parse_toml("b = 1\na = \"x\"\n[t]\nf = 1.5\nd = 1979-05-27\nz = [true, {k = 2}]\n");
    const TomlValue& root = ok(r);
    ASSERT_TRUE(root.is_table());
    // The root holds a, b and the table t.
    ASSERT_EQ(root.table.size(), 3u);
    // "a" comes first although "b" was declared first: entries are ordered by key bytes.
    EXPECT_EQ(root.table[0].key, "a");
    EXPECT_EQ(root.table[1].key, "b");
    EXPECT_EQ(root.find("b")->integer, 1);
    EXPECT_EQ(root.find("a")->text, "x");
    EXPECT_EQ(root.find("a")->line, 2u);
    const TomlValue* t = root.find("t");
    ASSERT_TRUE(t && t->is_table());
    EXPECT_EQ(t->find("f")->kind, TomlKind::Float);
    EXPECT_EQ(t->find("d")->kind, TomlKind::LocalDate);
    // A date keeps its source text instead of being converted.
    EXPECT_EQ(t->find("d")->text, "1979-05-27");
    const TomlValue* z = t->find("z");
    ASSERT_TRUE(z && z->is_array());
    EXPECT_TRUE(z->array[0].boolean);
    EXPECT_EQ(z->array[1].find("k")->integer, 2);
    EXPECT_EQ(root.find("missing"), nullptr);
    // find on a value that is not a table gives nullptr rather than failing.
    EXPECT_EQ(root.find("a")->find("a"), nullptr);  // not a table
}

TEST(TomlTree, SyntaxErrorsCarryPosition) {
    const std::string e = error_of("a = 1\nb = = 2\n");
    EXPECT_NE(e.find("(line 2, column"), std::string::npos) << e;
    EXPECT_FALSE(error_of("a = 1\na = 2\n").empty());                   // duplicate key
    // The explicit length 10 keeps the embedded NUL and the characters after it, which the literal
    // would otherwise cut off at the NUL.
    EXPECT_FALSE(error_of(std::string("a = \"x\0y\"\n", 10)).empty());  // NUL inside a string
    // Length 7 is "a = 1\n" plus a trailing NUL byte outside any string.
    EXPECT_FALSE(error_of(std::string("a = 1\n\0", 7)).empty());
    EXPECT_FALSE(error_of("a = \"\xff\"\n").empty());  // invalid UTF-8
}

struct TextCase {
    const char* name;
    const char* text;
    bool ok;
};

class TomlNonAscii : public ::testing::TestWithParam<TextCase> {};

// Non-ASCII characters wherever the parser looks for white space, from the
// ranges where toml++'s own white-space table is unsound.
TEST_P(TomlNonAscii, AcceptedOrRejectedCleanly) {
    const auto r = parse_toml(GetParam().text);
    EXPECT_EQ(std::holds_alternative<TomlValue>(r), GetParam().ok);
}

// Non-ASCII letters are accepted as bare keys, and any characters are accepted inside strings and
// comments. Non-ASCII after a value, no-break or ideographic space used as a separator, and "¡" in
// a header are all rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, TomlNonAscii,
    ::testing::Values(TextCase{"latin_after_value", "a = 1 \u00e9\n", false},
                      TextCase{"latin_key", "\u00e9 = 1\n", true},
                      TextCase{"cyrillic_key", "\u043a\u043b\u044e\u0447 = 1\n", true},
                      TextCase{"kana_after_value", "a = 1\u3042\n", false},
                      TextCase{"presentation_form_after_space", "a = 1 \ufb30\n", false},
                      TextCase{"ideographic_space", "a =\u30001\n", false}, TextCase{"nbsp", "a\u00a0= 1\n", false},
                      TextCase{"in_string_and_comment", "a = '\u00e9\u3042\ufb30' # \u0400\u2f05\n", true},
                      TextCase{"in_header", "[t\u00a1]\n", false}),
    [](const auto& p) { return std::string(p.param.name); });

// A newline and a trailing comma inside an inline table must be accepted.
TEST(TomlTree, AcceptsTomlOneDotOneInlineTableNewlines) { ok(parse_toml("a = {\n  b = 1,\n}\n")); }

struct DeepCase {
    const char* name;
    std::string text;
};

// Builds the long hostile inputs below by concatenating n copies of s.
std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

class TomlDepth : public ::testing::TestWithParam<DeepCase> {};

// Only the first 200 characters are printed on failure, because the input and any echoed text can
// be megabytes long.
TEST_P(TomlDepth, HostileNestingIsRejectedWithoutCrashing) {
    const std::string e = error_of(GetParam().text);
    EXPECT_NE(e.find("nesting exceeds the maximum depth of 64"), std::string::npos) << e.substr(0, 200);
}

// header_then_key passes the limit only in combination: 41 header segments plus 41 key segments
// make 82, though each part alone stays under 64. keys_in_nested_inline stacks ten inline tables,
// each opening an eight-segment dotted key.
INSTANTIATE_TEST_SUITE_P(
    Cases, TomlDepth,
    ::testing::Values(DeepCase{"open_arrays", "a = " + std::string(100000, '[')},
                      DeepCase{"closed_arrays", "a = " + std::string(100000, '[') + std::string(100000, ']')},
                      DeepCase{"inline_tables", "a = " + repeat("{b=", 100000)},
                      DeepCase{"dotted_key", "a" + repeat(".a", 1000000) + " = 1"},
                      DeepCase{"header", "[a" + repeat(".a", 1000000) + "]"},
                      DeepCase{"header_then_key", "[a" + repeat(".a", 40) + "]\nb" + repeat(".b", 40) + " = 1"},
                      DeepCase{"keys_in_nested_inline", "a = " + repeat("{b.b.b.b.b.b.b.b=", 10) + "1"}),
    [](const auto& p) { return std::string(p.param.name); });

// 5000 brackets inside basic, literal, multi-line and escaped strings and in a comment add no
// depth.
TEST(TomlTree, NestingBoundIgnoresBracketsInStringsAndComments) {
    const std::string brackets(5000, '[');
    ok(parse_toml("a = \"" + brackets + "\"\nb = '" + brackets + "'\n# " + brackets + "\nc = \"\"\"\n" + brackets +
                  "\n\"\"\"\nd = '''" + brackets + "'''\ne = \"x\\\"" + brackets + "\"\n"));
    // Thirty nested arrays stay under the bound of 64.
    ok(parse_toml("a = " + std::string(30, '[') + std::string(30, ']') + "\n"));
    ok(parse_toml("[tool.poetry.group.dev.dependencies]\npytest = {version = \"^7\", extras = [\"a\"]}\n"));
    // Ten thousand elements in one flat array add width, not depth.
    ok(parse_toml("x = [" + repeat("1.5, ", 10000) + "]\n"));
}

// A key segment that needs quoting is quoted, an empty parent yields the bare key, and a type
// error names the path, the expected and found kinds, and the position.
TEST(TomlTree, MessagesNameKeysAndKinds) {
    EXPECT_EQ(toml_key_path("", "project"), "project");
    EXPECT_EQ(toml_key_path("tool", "my tool"), "tool.\"my tool\"");
    EXPECT_EQ(toml_index_path("project.dependencies", 2), "project.dependencies[2]");
    TomlValue v;
    v.kind = TomlKind::Integer;
    v.line = 3;
    v.column = 7;
    EXPECT_EQ(toml_type_error("a.b", "a string", v), "`a.b` must be a string, found integer (line 3, column 7)");
}

}  // namespace
}  // namespace zorvan::toml
