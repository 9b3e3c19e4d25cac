// The JSON reader builds its tree from events (of its quick reader, or of
// nlohmann's for what that one leaves); nlohmann's own document tree, read
// from the same text, is the oracle: same values, keys in ascending byte
// order with the last of a repeated key, numbers rendered as nlohmann
// renders them, and the same error messages.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "platform/json/json.hpp"

using namespace zorvan;

namespace {

// The oracle's document as the reader's tree would hold it.
::testing::AssertionResult same_tree(const json::JsonValue& got, const nlohmann::json& want, const std::string& at) {
    using Type = nlohmann::json::value_t;
    // Each failure names the location in the document (such as $.a[2]) and shows the oracle's
    // value as JSON text.
    const auto fail = [&](const std::string& what) {
        return ::testing::AssertionFailure() << at << ": " << what << " (expected " << want.dump() << ")";
    };
    switch (want.type()) {
        case Type::null:
            return got.is_null() ? ::testing::AssertionSuccess() : fail("not null");
        case Type::boolean:
            if (got.kind != json::JsonKind::Boolean || got.boolean != want.get<bool>()) return fail("boolean");
            return ::testing::AssertionSuccess();
        case Type::number_integer:
        case Type::number_unsigned:
        case Type::number_float:
            // Numbers are held as text and must equal nlohmann's rendering of them; for example,
            // 1.50 must come out as 1.5.
            if (got.kind != json::JsonKind::Number || got.text != want.dump()) return fail("number " + got.text);
            return ::testing::AssertionSuccess();
        case Type::string:
            if (!got.is_string() || got.text != want.get<std::string>()) return fail("string " + got.text);
            return ::testing::AssertionSuccess();
        case Type::array:
            if (!got.is_array() || got.array.size() != want.size()) return fail("array");
            for (std::size_t i = 0; i < got.array.size(); ++i) {
                if (auto r = same_tree(got.array[i], want[i], at + "[" + std::to_string(i) + "]"); !r) return r;
            }
            return ::testing::AssertionSuccess();
        case Type::object: {
            // Entries are compared by position. nlohmann's default object is a std::map, so it
            // iterates in ascending key order with one entry per key, and the reader's object
            // vector must be in that same order.
            if (!got.is_object() || got.object.size() != want.size()) return fail("object");
            std::size_t i = 0;
            for (auto it = want.begin(); it != want.end(); ++it, ++i) {
                if (got.object[i].key != it.key()) return fail("key " + got.object[i].key);
                if (auto r = same_tree(got.object[i].value, it.value(), at + "." + it.key()); !r) return r;
            }
            return ::testing::AssertionSuccess();
        }
        default:
            return fail("unexpected oracle type");
    }
}

::testing::AssertionResult reads_as_oracle(const std::string& text) {
    // Only the oracle's parse is inside the try, so any exception caught there comes from
    // nlohmann.
    const json::JsonParse parsed = json::parse_json(text);
    try {
        const nlohmann::json want = nlohmann::json::parse(text);
        if (!parsed.value) return ::testing::AssertionFailure() << "rejected: " << parsed.error;
        return same_tree(*parsed.value, want, "$");
    } catch (const nlohmann::json::exception& e) {
        std::string message = e.what();
        // nlohmann messages start with a bracketed exception id. Dropping everything up to "] "
        // leaves the text that the reader's error must equal.
        message.erase(0, message.find("] ") + 2);
        if (parsed.value) return ::testing::AssertionFailure() << "accepted; the oracle says " << message;
        // When both reject the text, their messages must be identical.
        if (parsed.error != message) return ::testing::AssertionFailure() << parsed.error << " != " << message;
        return ::testing::AssertionSuccess();
    }
}

class JsonReader : public ::testing::TestWithParam<const char*> {};

TEST_P(JsonReader, ReadsWhatTheDocumentTreeReads) { EXPECT_TRUE(reads_as_oracle(GetParam())); }

// Random texts from JSON's pieces, most of them well formed, some not.
TEST(JsonReader, RandomTextsReadAsTheOracleReads) {
    // The pieces mix valid tokens with near misses (nul, 01, a lone "-", an unknown escape, a raw
    // byte inside a string) and long integers of different lengths and signs.
    const std::vector<std::string> pieces{"{",
                                          "}",
                                          "[",
                                          "]",
                                          ",",
                                          ":",
                                          " ",
                                          "\n",
                                          "\t",
                                          "\r",
                                          "\"k\"",
                                          "\"\"",
                                          "0",
                                          "-0",
                                          "7",
                                          "-12",
                                          "01",
                                          "1.5",
                                          "2e3",
                                          "-",
                                          "true",
                                          "false",
                                          "null",
                                          "nul",
                                          "\"\\n\"",
                                          "\"\\u00e9\"",
                                          "\"\\x\"",
                                          "\"a\tb\"",
                                          "\"\xc3\xa9\"",
                                          "\"\xff\"",
                                          "123456789012345678",
                                          "1234567890123456789",
                                          "-999999999999999999",
                                          "18446744073709551616",
                                          "\xef\xbb\xbf"};
    // The fixed seed gives the same 3000 texts on every run.
    std::mt19937 rng(11);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // A skeleton that is usually valid, with a random piece now and then.
        const auto pick = [&] { return pieces[rng() % pieces.size()]; };
        // Shape 0 builds an object with zero to three members whose keys come from k0 to k2, so
        // keys can repeat. Shape 1 builds an array of zero to four pieces. Shape 2 joins zero to
        // five raw pieces with no skeleton, so an empty text can occur.
        const int shape = static_cast<int>(rng() % 3);
        if (shape == 0) {
            text = "{";
            for (int k = static_cast<int>(rng() % 4); k > 0; --k) {
                // No comma follows the last member, so the skeleton stays valid whenever the
                // chosen pieces are.
                text += "\"k" + std::to_string(rng() % 3) + "\": " + pick() + (k > 1 ? "," : "");
            }
            text += "}";
        } else if (shape == 1) {
            text = "[";
            for (int k = static_cast<int>(rng() % 5); k > 0; --k) text += pick() + (k > 1 ? "," : "");
            text += "]";
        } else {
            for (int k = static_cast<int>(rng() % 6); k > 0; --k) text += pick();
        }
        ASSERT_TRUE(reads_as_oracle(text)) << "text: " << text;
    }
}

// Both readers read each document. A malformed one must be rejected with the same message, and a
// valid one must give the same tree.
INSTANTIATE_TEST_SUITE_P(
    Documents, JsonReader,
    ::testing::Values(R"({"b": 1, "a": [true, false, null], "c": {"z": "x", "y": {}}})",
                      R"({"k": 1, "k": 2, "j": 0, "k": {"n": 3}})",       // a repeated key: the last one
                      R"({"": "", "\u0041": "é", "A": "\ud83d\ude00"})",  // escapes, keys in byte order
                      R"([0, -0, 1e2, 1.50, -1.5e-7, 12345678901234567890, -9223372036854775808, 1e400])",
                      R"([[], [[]], {}, [{}], "\"\\\/\b\f\n\r\t"])", R"("top-level string")", "  42  ", "null",
                      R"({"a": 1,})", R"({"a" 1})", R"([1 2])", "", "   ", R"("\ud800")", "\"\xff\"", R"({"a": tru})",
                      R"([1] [2])", "{\"a\": \"b\u0001\"}", R"(// comment
{})",
                      R"({"a": 01})", R"([-])", R"([1.])", R"([1,])", R"(["\u00e9", "\/"])", "[\"tab\there\"]",
                      R"([123456789012345678, 1234567890123456789, -123456789012345678])", "\xef\xbb\xbf{}",
                      R"({"a":{"b":[{}]}})", R"({"a" : 1 , "b" : [ 1 , 2 ] })", "[\"caf\xc3\xa9\"]", R"(["\q"])",
                      "[truex]", "[nul]"));

}  // namespace
