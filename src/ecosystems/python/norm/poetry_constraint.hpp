// Poetry's version constraint language, converted to a PEP 440 specifier set.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvan::python {

struct PoetryConstraint {
    // The equivalent specifier set, e.g. "^3.10" -> ">=3.10,<4.0". Absent when
    // the constraint allows every version ("*") or does not convert.
    std::optional<std::string> specifiers;
    // False when the text uses a form with no specifier-set equivalent
    // ("||" alternatives) or is malformed.
    bool converted = true;
};

// Converts one constraint: caret ("^3.10" -> ">=3.10,<4.0", "^0.5" ->
// ">=0.5,<0.6"), tilde ("~3.10" -> ">=3.10,<3.11"), wildcards ("3.10.*" ->
// "==3.10.*"), a bare version ("3.10" -> "==3.10"), "=" for "==", PEP 440
// operators as written, "*" (any version), and lists of these separated by
// commas or whitespace. Parts are joined by "," in the order written.
PoetryConstraint convert_poetry_constraint(std::string_view constraint);

}  // namespace zorvan::python
