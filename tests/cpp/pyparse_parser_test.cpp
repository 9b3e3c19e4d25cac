/*
 * Tests the Python source parser, its tokenizer and its identifier check in pyparse. Table cases
 * run parse_module and either require no errors or compare only the first error message, exactly.
 * Other tests walk the resulting Tree through node, list and aliases to check the shapes it
 * builds, including shapes left after errors, where the parser must resynchronise and keep later
 * statements. Bound tests feed very deep nesting and expect an error instead of a crash. Two
 * smaller tests check how tokenize splits an f-string and which texts is_identifier accepts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pyparse/parser.hpp"
#include "platform/pyparse/tokenizer.hpp"
#include "platform/pyparse/unicode.hpp"

namespace zorvan::pyparse {
namespace {

struct SyntaxCase {
    const char* source;
    // The source is a C string, so no case in these tables can hold a NUL byte.
    // NullBytesAreReported covers NUL bytes with a sized std::string instead.
    const char* first_error;  // nullptr: valid; otherwise the first message (exact)
};

// Printing only the source keeps gtest's failure names readable, since the expected message is
// shown by the failing EXPECT_EQ.
void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << '"' << c.source << '"'; }

class SyntaxTest : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxTest, AcceptsOrReportsTheErrorKind) {
    const SyntaxCase& c = GetParam();
    const ParseResult r = parse_module(c.source);
    if (c.first_error == nullptr) {
        EXPECT_TRUE(r.errors.empty()) << r.errors[0].message;
    } else {
        ASSERT_FALSE(r.errors.empty());
        // Only the first message is compared. Later errors produced while recovering are not
        // checked, so changes to recovery do not break these cases, but any change to message
        // wording does.
        EXPECT_EQ(r.errors[0].message, c.first_error);
    }
}

// Valid cases cover mixed line endings, a leading BOM, nested and self-documenting f-strings,
// match, case and type used both as keywords and as plain names, type parameter lists, except*,
// parenthesised with items, assignment expressions, number forms such as "00" and "1if", and a
// backslash continuation on an indented line.
INSTANTIATE_TEST_SUITE_P(
    Valid, SyntaxTest,
    ::testing::Values(
        SyntaxCase{"", nullptr}, SyntaxCase{"# only a comment", nullptr}, SyntaxCase{"x = 1", nullptr},
        SyntaxCase{"x = (1,\n 2)\ny = [\n]\n", nullptr}, SyntaxCase{"x = 1 + \\\n 2\n", nullptr},
        SyntaxCase{"if x:\n\tpass\nelif y:\n\tpass\nelse:\n\tpass\n", nullptr},
        SyntaxCase{"x = 1\r\ny = 2\rz = 3\r\n", nullptr}, SyntaxCase{"\xef\xbb\xbfx = 1\n", nullptr},
        SyntaxCase{"x = f'{a!r:>{w}}' f\"{'nested' + f'{b}'}\" rf'\\d{c}'", nullptr},
        SyntaxCase{"x = f'{x=}' f'{ {1: 2}[1] }' f'{x:{y:{z}}}' f'{a[1:2]}'", nullptr},
        SyntaxCase{"x = f'''{\n  a  # comment\n}'''", nullptr},
        SyntaxCase{"match p:\n case [1, *r] | {'k': v, **kw} | C(a, b=2) if v:\n  pass\n case _:\n  pass\n", nullptr},
        SyntaxCase{"match = 1\nmatch[x]: int = 2\nmatch(x)\ncase = 3\ntype = 4\n_ = 5\n", nullptr},
        SyntaxCase{"type Alias[T: int, *Ts, **P] = dict[T, P]\n", nullptr},
        SyntaxCase{"def f[T](a, /, b=1, *c: *Ts, d, **e) -> T: pass\nclass C[T](B, metaclass=M): pass\n", nullptr},
        SyntaxCase{"async def f():\n async with a as b, c:\n  await x\n async for i in y: pass\n", nullptr},
        SyntaxCase{"try:\n pass\nexcept* (A, B) as e:\n pass\n", nullptr},
        SyntaxCase{"with (open(a) as b,\n      open(c) as d,):\n    pass\n", nullptr},
        SyntaxCase{"x = [y := 1, (z := 2)]\nif (n := 3) > 2: pass\n", nullptr},
        SyntaxCase{"x = lambda a, *b, c=1, **d: (yield)\n", nullptr},
        SyntaxCase{"*a, b = c\n(a, [b, *c]) = d\na.b[c] = e = f\n", nullptr},
        SyntaxCase{"x = 0x_ff + 0o17 + 0b1 + 1_000.5e-3j + .5 + 5. + 00\n", nullptr},
        SyntaxCase{"x = 1if y else 2\n", nullptr},
        SyntaxCase{"from . import a\nfrom ...pkg.mod import (b as c, d,)\nimport x.y as z\n", nullptr},
        SyntaxCase{"@a.b(c)\n@d if e else f\ndef g(): pass\n", nullptr},
        SyntaxCase{"print(*a, *b, c=1, **d, **e)\n", nullptr},
        SyntaxCase{"x = b'a' B\"b\" rb'\\x' Rb'''c'''\n", nullptr}, SyntaxCase{"\xc3\xa9t\xc3\xa9 = 1\n", nullptr},
        SyntaxCase{"if x:\n    \\\n    pass\n", nullptr}));

INSTANTIATE_TEST_SUITE_P(
    Invalid, SyntaxTest,
    ::testing::Values(
        SyntaxCase{"x = (", "'(' was never closed"}, SyntaxCase{"x = )", "unmatched ')'"},
        SyntaxCase{"x = (]", "closing parenthesis ']' does not match opening parenthesis '('"},
        SyntaxCase{" x = 1", "unexpected indent"},
        SyntaxCase{"if x:\npass", "expected an indented block after 'if' statement"},
        SyntaxCase{"if x:\n  a\n b", "unindent does not match any outer indentation level"},
        SyntaxCase{"if x:\n\tpass\n        pass", "inconsistent use of tabs and spaces in indentation"},
        SyntaxCase{"x = 'abc", "unterminated string literal"},
        SyntaxCase{"x = '''abc", "unterminated triple-quoted string literal"},
        SyntaxCase{"x = 1 +", "expected an expression"}, SyntaxCase{"if x pass", "expected ':'"},
        SyntaxCase{"f() = 1", "cannot assign to function call"}, SyntaxCase{"a, 1 = x", "cannot assign to literal"},
        SyntaxCase{"del f()", "cannot delete function call"},
        SyntaxCase{"[a] += 1", "'list' is an illegal expression for augmented assignment"},
        SyntaxCase{"a, b: int", "only single target (not tuple) can be annotated"},
        SyntaxCase{"f(a=1, b)", "positional argument follows keyword argument"},
        SyntaxCase{"f(x for x in y, 1)", "Generator expression must be parenthesized"},
        SyntaxCase{"def f(a=1, b): pass", "parameter without a default follows parameter with a default"},
        SyntaxCase{"def f(*): pass", "named arguments must follow bare *"},
        SyntaxCase{"x = 1 if y", "expected 'else' after 'if' expression"},
        SyntaxCase{"x = 0777",
                   "leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers"},
        SyntaxCase{"x = 1__0", "invalid decimal literal"},
        SyntaxCase{"x = 0b102", "invalid digit '2' in binary literal"},
        SyntaxCase{"x = '\\x4'", "(unicode error) truncated \\xXX escape"},
        SyntaxCase{"x = b'\xc3\xa9'", "bytes can only contain ASCII literal characters"},
        SyntaxCase{"x = 'a' b'b'", "cannot mix bytes and nonbytes literals"},
        SyntaxCase{"x = f'{}'", "f-string: valid expression required before '}'"},
        SyntaxCase{"x = f'{x!z}'", "f-string: invalid conversion character: expected 's', 'r', or 'a'"},
        SyntaxCase{"x = f'}'", "f-string: single '}' is not allowed"},
        SyntaxCase{"x = f'{a:{b:{c:{d}}}}'", "f-string: expressions nested too deeply"},
        SyntaxCase{"x = 1 \xe2\x82\xac 2", "invalid character '\xe2\x82\xac' (U+20AC)"},
        SyntaxCase{"x = 1 $", "invalid character '$' (U+0024)"},
        SyntaxCase{"x = 1\\ y", "unexpected character after line continuation character"},
        SyntaxCase{"x = 1 \\", "unexpected EOF while parsing"},
        SyntaxCase{"try:\n pass\nx = 1", "expected 'except' or 'finally' block"},
        SyntaxCase{"try:\n pass\nexcept E:\n pass\nexcept* F:\n pass",
                   "cannot have both 'except' and 'except*' on the same 'try'"},
        SyntaxCase{"match x:\n case {a: 1}: pass", "invalid syntax"},
        SyntaxCase{"match x:\n case 1 + 2: pass", "imaginary number required in complex literal"},
        SyntaxCase{"match x:\n case C(a=1, b): pass", "positional patterns follow keyword patterns"},
        SyntaxCase{"x = [*a for a in b]", "iterable unpacking cannot be used in comprehension"},
        SyntaxCase{"x = (*a)", "cannot use starred expression here"},
        SyntaxCase{"(a.b := 1)", "cannot use assignment expressions with attribute"},
        SyntaxCase{"from a import b,", "trailing comma not allowed without surrounding parentheses"},
        SyntaxCase{"class A: def f(): pass", "expected an expression"}));

// Six source lines yield five body statements and three errors. Error starts are byte offsets: in
// "x = = 1" the second '=' sits at offset 4. The ')' on line three gives "unmatched ')'", and "a
// b" inside the parameter list gives "expected ')'". "y = 2", the def named f and "w = 3" must
// still appear as their own nodes.
TEST(Parser, ReportsEveryErrorAndResynchronises) {
    const ParseResult r = parse_module("x = = 1\ny = 2\nz = )\ndef f(a b):\n    pass\nw = 3\n");
    ASSERT_EQ(r.errors.size(), 3u);
    EXPECT_EQ(r.errors[0].start, 4u);  // the second '='
    EXPECT_EQ(r.errors[1].message, "unmatched ')'");
    EXPECT_EQ(r.errors[2].message, "expected ')'");
    // Every line still yields a statement; the indented block after the
    // broken def header is absorbed without an "unexpected indent".
    const auto body = r.tree.list(r.tree.module_body);
    ASSERT_EQ(body.size(), 5u);
    EXPECT_EQ(r.tree.node(body[1]).kind, NodeKind::Assign);
    EXPECT_EQ(r.tree.node(body[3]).kind, NodeKind::FunctionDef);
    EXPECT_EQ(r.tree.node(body[3]).name, "f");
    EXPECT_EQ(r.tree.node(body[4]).kind, NodeKind::Assign);
}

TEST(Parser, UnfinishedCallAtEndOfFileStaysAnAssignmentOfACall) {
    const ParseResult r = parse_module("from fastapi import FastAPI\napp = FastAPI(");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].message, "'(' was never closed");
    const auto body = r.tree.list(r.tree.module_body);
    ASSERT_EQ(body.size(), 2u);
    const Node& assign = r.tree.node(body[1]);
    ASSERT_EQ(assign.kind, NodeKind::Assign);
    ASSERT_EQ(assign.targets.count, 1u);
    EXPECT_EQ(r.tree.node(r.tree.list(assign.targets)[0]).name, "app");
    // Field a takes its meaning from the node kind: here it is the assigned value, and for the
    // Call it is the callee.
    const Node& call = r.tree.node(assign.a);
    ASSERT_EQ(call.kind, NodeKind::Call);
    EXPECT_EQ(r.tree.node(call.a).name, "FastAPI");
}

// Fixes the node shapes other code reads. Import aliases keep the dotted name and the asname.
// ImportFrom holds its dot count in level and the module in name. AnnAssign and FunctionDef use a
// for the value and the return annotation. Brackets add no node of their own. elif becomes an If
// inside the orelse of the outer If. async def sets is_async.
TEST(Parser, BuildsTheShapesTheModuleScanReads) {
    const char* src =
        "import a.b as c, d\n"
        "from .m import (x as y)\n"
        "v: T = (pkg.F)()\n"
        "if 1:\n    def f() -> G:\n        return h()\nelif 2:\n    pass\nelse:\n    try:\n        k = 1\n"
        "    except E:\n        pass\n"
        "async def g(): pass\n";
    const ParseResult r = parse_module(src);
    ASSERT_TRUE(r.errors.empty());
    const Tree& t = r.tree;
    const auto body = t.list(t.module_body);
    ASSERT_EQ(body.size(), 5u);
    const Node& imp = t.node(body[0]);
    ASSERT_EQ(imp.kind, NodeKind::Import);
    ASSERT_EQ(imp.aliases.count, 2u);
    EXPECT_EQ(t.aliases(imp.aliases)[0].name, "a.b");
    EXPECT_EQ(t.aliases(imp.aliases)[0].asname, "c");
    const Node& from = t.node(body[1]);
    EXPECT_EQ(from.kind, NodeKind::ImportFrom);
    EXPECT_EQ(from.level, 1u);
    EXPECT_EQ(from.name, "m");
    const Node& ann = t.node(body[2]);
    ASSERT_EQ(ann.kind, NodeKind::AnnAssign);
    const Node& call = t.node(ann.a);
    ASSERT_EQ(call.kind, NodeKind::Call);  // parentheses are transparent
    const Node& attr = t.node(call.a);
    EXPECT_EQ(attr.kind, NodeKind::Attribute);
    EXPECT_EQ(attr.name, "F");
    EXPECT_EQ(t.node(attr.a).name, "pkg");
    const Node& iff = t.node(body[3]);
    ASSERT_EQ(iff.kind, NodeKind::If);
    const Node& f = t.node(t.list(iff.body)[0]);
    ASSERT_EQ(f.kind, NodeKind::FunctionDef);
    EXPECT_EQ(t.node(f.a).name, "G");
    EXPECT_EQ(t.node(t.list(f.body)[0]).kind, NodeKind::Return);
    const Node& elif = t.node(t.list(iff.orelse)[0]);
    ASSERT_EQ(elif.kind, NodeKind::If);
    const Node& tr = t.node(t.list(elif.orelse)[0]);
    ASSERT_EQ(tr.kind, NodeKind::Try);
    EXPECT_EQ(t.node(t.list(tr.body)[0]).kind, NodeKind::Assign);
    EXPECT_EQ(tr.handlers.count, 1u);
    EXPECT_TRUE(t.node(body[4]).is_async);
}

// Spaces and a backslash continuation inside a dotted name are dropped, so the stored names read
// "a.b" and "c.d".
TEST(Parser, DottedNamesWrittenWithSpacesAreJoined) {
    const ParseResult r = parse_module("import a . b\nfrom c .\\\n d import e\n");
    ASSERT_TRUE(r.errors.empty());
    const auto body = r.tree.list(r.tree.module_body);
    EXPECT_EQ(r.tree.aliases(r.tree.node(body[0]).aliases)[0].name, "a.b");
    EXPECT_EQ(r.tree.node(body[1]).name, "c.d");
}

// Each case only records whether any error appears, not its message. Very long bracket runs, unary
// chains, lambda chains, power chains and decorator runs must end in an error rather than exhaust
// the stack, while a 500-long unary chain and 200-deep brackets stay valid. The 3000 '{' inside an
// f-string pair up as literal "{{" escapes, so they add no nesting. The 300 repeated "f'{" openers
// nest and are rejected.
TEST(Parser, HostileNestingIsBoundedWithoutCrashing) {
    struct Deep {
        std::string text;
        bool valid;
    };
    const std::vector<Deep> cases = {
        {std::string(100000, '(') + "x" + std::string(100000, ')'), false},  // past the bracket limit
        {std::string(200, '[') + std::string(200, ']'), true},               // at the limit
        {"x = " + std::string(500, '-') + "1", true},                        // unary chains loop
        {"x = " + std::string(100000, '-') + "1", false},                    // but are bounded
        {"x = " +
             [] {
                 std::string s;
                 for (int i = 0; i < 5000; ++i) s += "lambda: ";
                 return s;
             }() +
             "0",
         false},
        {"x = 2" +
             [] {
                 std::string s;
                 for (int i = 0; i < 5000; ++i) s += "**-2";
                 return s;
             }(),
         false},
        {std::string(50000, '@') + "\n", false},
        {"f'" + std::string(3000, '{') + "'", true},  // escaped braces
        {[] {
             std::string s;
             for (int i = 0; i < 300; ++i) s += "f'{";
             return s;
         }(),
         false},
    };
    for (const Deep& d : cases) {
        const ParseResult r = parse_module(d.text);
        // Only the first 40 bytes of the source are printed, because the inputs run to 100000
        // bytes.
        EXPECT_EQ(r.errors.empty(), d.valid) << d.text.substr(0, 40);
    }
    std::string nested;  // 150 levels of indentation is past the limit of 100
    // The i-th line is indented by exactly i spaces, so each if opens one new level, and the final
    // pass sits at 150 spaces.
    for (int i = 0; i < 150; ++i) nested += std::string(static_cast<std::size_t>(i), ' ') + "if x:\n";
    nested += std::string(150, ' ') + "pass\n";
    const ParseResult r = parse_module(nested);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.errors[0].message, "too many levels of indentation");
}

TEST(Parser, NullBytesAreReported) {
    // The explicit length 9 keeps the NUL inside the string. The error start is 6, the NUL's byte
    // offset after "x = 'a". Only one error is expected, even though the NUL is inside a string
    // literal.
    const ParseResult r = parse_module(std::string("x = 'a\0'\n", 9));
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].message, "source code cannot contain null bytes");
    EXPECT_EQ(r.errors[0].start, 6u);
}

TEST(Tokenizer, SplitsFStringsIntoParts) {
    std::vector<Token> toks;
    std::vector<SyntaxError> errs;
    const std::string src = "f'a{x!r:>{w}}b'";
    // tokenize appends to both vectors. The expected kinds show that the text after ':' is a
    // FStringMiddle holding the format spec, and that a nested "{w}" inside that spec gets its own
    // braces. A Newline and an EndMarker follow even though the source has no trailing newline.
    tokenize(src, toks, errs);
    std::vector<Tok> kinds;
    for (const Token& t : toks) kinds.push_back(t.kind);
    const std::vector<Tok> expected = {Tok::FStringStart,  Tok::FStringMiddle, Tok::LBrace,  Tok::Name,
                                       Tok::Exclamation,   Tok::Name,          Tok::Colon,   Tok::FStringMiddle,
                                       Tok::LBrace,        Tok::Name,          Tok::RBrace,  Tok::RBrace,
                                       Tok::FStringMiddle, Tok::FStringEnd,    Tok::Newline, Tok::EndMarker};
    EXPECT_EQ(kinds, expected);
    EXPECT_TRUE(errs.empty());
}

// Multi-byte letters are accepted. An empty text, a leading digit, a dot, a dash and a symbol are
// not. A middle dot is accepted only after the first character.
TEST(Unicode, IdentifiersFollowXidClasses) {
    EXPECT_TRUE(is_identifier("app"));
    EXPECT_TRUE(is_identifier("_x1"));
    EXPECT_TRUE(is_identifier("\xc3\xa9t\xc3\xa9"));  // été
    EXPECT_TRUE(is_identifier("\xe6\x97\xa5\xe6\x9c\xac"));
    EXPECT_FALSE(is_identifier(""));
    EXPECT_FALSE(is_identifier("1x"));
    EXPECT_FALSE(is_identifier("a.b"));
    EXPECT_FALSE(is_identifier("a-b"));
    EXPECT_FALSE(is_identifier("\xe2\x82\xac"));  // euro sign
    EXPECT_FALSE(is_identifier("\xc2\xb7x"));     // middle dot continues but cannot start
    EXPECT_TRUE(is_identifier("x\xc2\xb7"));
}

}  // namespace
}  // namespace zorvan::pyparse
