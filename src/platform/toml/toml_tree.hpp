// TOML (1.1) reading into a small generic value tree, plus the helpers the
// typed readers use to map that tree onto records.
//
// The text goes through toml++; the result is copied into TomlValue, which
// keeps each value's source position so that a typed reader can say where a
// value of the wrong type sits. Before toml++ sees the text, a cheap lexical
// pass bounds how deeply the document can nest (arrays, inline tables and
// dotted-key components together): toml++ and every walk over the tree are
// recursive, so an unbounded nesting would exhaust the stack.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorvan::toml {

// Deepest nesting a document may reach (containers plus dotted-key
// components). Real manifests stay far below it.
inline constexpr std::size_t kMaxTomlDepth = 64;

enum class TomlKind : std::uint8_t {
    String,
    Integer,
    Float,
    Boolean,
    OffsetDateTime,
    LocalDateTime,
    LocalDate,
    LocalTime,
    Array,
    Table,
};

struct TomlEntry;

struct TomlValue {
    TomlKind kind = TomlKind::Table;
    // String: the string's value. Float and date/time kinds: a TOML rendering
    // of the value. Empty otherwise.
    std::string text;
    std::int64_t integer = 0;
    double floating = 0.0;
    bool boolean = false;
    std::vector<TomlValue> array;
    std::vector<TomlEntry> table;  // unique keys, ascending byte order
    // 1-based position of the value in the source text (0 when built by hand).
    std::uint32_t line = 0;
    std::uint32_t column = 0;

    bool is_string() const { return kind == TomlKind::String; }
    bool is_array() const { return kind == TomlKind::Array; }
    bool is_table() const { return kind == TomlKind::Table; }
    // Table lookup by exact key (binary search); null when absent or when
    // this value is not a table.
    const TomlValue* find(std::string_view key) const;
};

struct TomlEntry {
    std::string key;
    TomlValue value;
};

struct TomlError {
    std::string message;  // reader's rendering, with "(line L, column C)" when known
};

// Parses a whole document. The root is a table. Fails on any text that is not
// TOML 1.1, on invalid UTF-8, and on nesting deeper than kMaxTomlDepth.
std::variant<TomlValue, TomlError> parse_toml(std::string_view text);

// Lower-case name of a kind for messages: "string", "integer", "float",
// "boolean", "offset date-time", "local date-time", "local date",
// "local time", "array", "table".
std::string_view toml_kind_name(TomlKind kind);

// Appends a key to a dotted key path for messages; keys that are not bare
// (A-Z a-z 0-9 "_" "-") are written quoted.
std::string toml_key_path(std::string_view parent, std::string_view key);
// Appends an array index: "path[3]".
std::string toml_index_path(std::string_view parent, std::size_t index);

// "`{path}` must be {expected}, found {kind} (line L, column C)".
std::string toml_type_error(std::string_view path, std::string_view expected, const TomlValue& found);

}  // namespace zorvan::toml
