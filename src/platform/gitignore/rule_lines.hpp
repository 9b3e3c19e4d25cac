// The lines of an ignore file read for their rules: lines split at "\n" (a
// "\r" before it dropped), blank lines and "#" comments skipped, each rule
// ending at a NUL byte and losing its unescaped trailing spaces. Most lines
// of a long ignore file are plain names; they are told apart sixteen bytes
// at a time where the processor allows.
#pragma once

#include <cstddef>
#include <string_view>

namespace zorvan::gitignore {

struct RuleLine {
    std::string_view rule;    // a view into the text; never empty
    std::size_t number = 0;   // 1-based
    bool plain_name = false;  // no wildcard, no escape, no "/" but a last one
};

class RuleLines {
public:
    explicit RuleLines(std::string_view text) : text_(text) {}
    // The next rule, or false at the end of the text.
    bool next(RuleLine& out);

private:
    std::string_view text_;
    std::size_t at_ = 0;      // where the next line starts
    std::size_t number_ = 0;  // lines read so far
};

// Number of lines of a text (a last line without "\n" counted): a bound on
// its rules.
std::size_t line_count(std::string_view text);

}  // namespace zorvan::gitignore
