// The requirement grammar used for every declared Python dependency: a
// subset of a dependency specifier, lenient about the version part, which is
// kept as text and never validated.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "model/records.hpp"

namespace zorvan::python {

// The name part of a requirement: after trimming white space, the text must
// not be empty or start with "#" or "-", must start with an ASCII letter or
// digit, and its longest prefix free of TAB, space, "!", "(", ";", "<", "=",
// ">", "@", "~", "[" must consist of ASCII letters, digits, "-", "." and "_".
// Returns that prefix (not normalised), or nothing when the text is rejected.
std::optional<std::string_view> requirement_name(std::string_view text);

// Parses one requirement. `raw` is the trimmed text; the name is normalised;
// extras come from a leading "[...]" after the name (split at ",", trimmed,
// empty pieces dropped, case kept); the text before the first ";" is the
// specifier and the text after it the markers (absent without ";"). The
// source carries `source_path` and no span. Nothing when the name part is
// rejected.
std::optional<DeclaredDep> parse_requirement(std::string_view text, std::string_view group,
                                             std::string_view source_path);

// Textual scan of a setup.py: every piece of text between a pair of double
// quotes, then between a pair of single quotes, is given to the name part of
// the grammar; the normalised names among "django", "fastapi",
// "fastapi-slim" and "flask" are returned. Never executes anything.
std::set<std::string> scan_setup_py(std::string_view text);

}  // namespace zorvan::python
