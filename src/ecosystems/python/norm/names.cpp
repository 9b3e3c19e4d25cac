/*
 * Lowers ASCII capitals and collapses each run of "-", "." or "_" into one "-". Leading separators
 * are skipped and trailing ones are trimmed, so "__A..b_" becomes "a-b".
 */
#include "ecosystems/python/norm/names.hpp"

namespace zorvan::python {

std::string normalize_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    bool previous_separator = false;
    for (const char c : name) {
        if (c == '-' || c == '.' || c == '_') {
            if (!out.empty() && !previous_separator) out += '-';
            previous_separator = true;
            continue;
        }
        previous_separator = false;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

}  // namespace zorvan::python
