// Script-discovery patterns of the inventory mode: a compiled glob pattern
// with cheap necessary conditions worked out once, so that the many paths a
// pattern does not match are mostly turned away without running the glob
// matcher. Matching folds ASCII case, and "*", "?" and classes never match
// "/".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/glob/glob.hpp"

namespace zorvan::fileset {

// What every subject a pattern matches must have. The texts are UTF-8 with
// ASCII letters lower-cased. A default filter lets everything through.
struct ScriptPatternFilter {
    std::size_t min_bytes = 0;       // the pattern needs at least this many characters
    std::string prefix;              // the literal characters before the first wildcard
    std::string suffix;              // the literal characters after the last wildcard
    std::vector<std::string> inner;  // the literal runs between wildcards, in order
};

ScriptPatternFilter make_script_pattern_filter(const glob::Pattern& pattern);

// False only when the subject cannot match the pattern the filter was made from.
bool may_match(const ScriptPatternFilter& filter, std::string_view subject);

// The glob options of script patterns: ASCII case folded, separators literal,
// a leading dot matched by wildcards.
inline constexpr glob::MatchOptions kScriptPatternOptions{
    .case_sensitive = false, .require_literal_separator = true, .require_literal_leading_dot = false};

}  // namespace zorvan::fileset
