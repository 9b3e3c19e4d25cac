// Strict JSON reading for repository files (package.json, double-quoted
// scalars of pnpm-workspace.yaml) into a small generic value tree. Never
// throws; a document that is not JSON, or nests arrays and objects deeper
// than kMaxJsonDepth, gives the reader's message instead of a value.
//
// Plain documents are read by our own quick reader (plain_reader.hpp), any
// other by nlohmann/json's event (SAX) reader; both send their events to one
// builder of JsonValue, so no other unit sees the reader's types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::json {

inline constexpr std::size_t kMaxJsonDepth = 512;

enum class JsonKind : std::uint8_t { Null, Boolean, Number, String, Array, Object };

struct JsonEntry;

struct JsonValue {
    JsonKind kind = JsonKind::Null;
    // String: the string's value. Number: the number as the reader renders it.
    std::string text;
    bool boolean = false;
    std::vector<JsonValue> array;
    std::vector<JsonEntry> object;  // unique keys (the last one written wins), ascending byte order

    bool is_null() const { return kind == JsonKind::Null; }
    bool is_string() const { return kind == JsonKind::String; }
    bool is_array() const { return kind == JsonKind::Array; }
    bool is_object() const { return kind == JsonKind::Object; }
    // Object lookup by exact key (binary search); null when absent or when
    // this value is not an object.
    const JsonValue* find(std::string_view key) const;
};

struct JsonEntry {
    std::string key;
    JsonValue value;
};

struct JsonParse {
    std::optional<JsonValue> value;
    std::string error;  // set when value is absent
};

// Parses a whole document: one value, surrounded by JSON white space only.
// Duplicate object keys keep the last value. Strings must be valid UTF-8 and
// "\u" escapes must form valid code points (a lone surrogate is an error).
JsonParse parse_json(std::string_view text);

}  // namespace zorvan::json
