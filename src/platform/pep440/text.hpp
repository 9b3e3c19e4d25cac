// Text helpers shared by the version and specifier parsers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvan::pep440::text {

// Removes leading and trailing white space, where white space is every code
// point Python's str.isspace() accepts (ASCII controls \t..\r and \x1c..\x1f,
// space, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000). nullopt when the text is not valid UTF-8.
std::optional<std::string_view> trim_space(std::string_view s);

// True when the text holds a white-space code point anywhere (valid UTF-8 assumed).
bool contains_space(std::string_view s);

// Digit string without leading zeros ("0" for zero).
std::string strip_zeros(std::string_view digits);

// Compares two digit strings without leading zeros by numeric value.
int compare_digits(std::string_view a, std::string_view b);

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace zorvan::pep440::text
