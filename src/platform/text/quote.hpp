// Debug quoting of text shown to callers: between double quotes, with a
// backslash before '"' and '\', tab, CR, LF and NUL as \t \r \n \0, and any
// other control or invisible character as \u{hex}. Everything else, the
// single quote included, is copied unchanged.
#pragma once

#include <string>
#include <string_view>

namespace zorvan::text {

std::string quote_debug(std::string_view utf8);
void append_quote_debug(std::string& out, std::string_view utf8);

}  // namespace zorvan::text
