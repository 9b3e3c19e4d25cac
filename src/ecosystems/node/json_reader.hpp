// Strict JSON parsing for repository files (package.json, double-quoted
// scalars of pnpm-workspace.yaml). Never throws; a document that is not JSON,
// or nests arrays and objects deeper than kMaxJsonDepth, gives the reader's
// message instead of a value.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zorvan::node {

inline constexpr std::size_t kMaxJsonDepth = 512;

struct JsonParse {
    std::optional<nlohmann::json> value;
    std::string error;  // set when value is absent
};

// Parses a whole document: one value, surrounded by JSON white space only.
// Duplicate object keys keep the last value. Strings must be valid UTF-8 and
// "\u" escapes must form valid code points (a lone surrogate is an error).
JsonParse parse_json(std::string_view text);

}  // namespace zorvan::node
