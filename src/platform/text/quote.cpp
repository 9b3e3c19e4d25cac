#include "platform/text/quote.hpp"

#include <cstdint>
#include <cstdio>

#include "platform/text/utf8.hpp"

namespace zorvan::text {
namespace {

// Decodes one code point at s[i] and advances i. An ill-formed sequence
// yields its first byte as a code point so that nothing is lost.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const Decoded d = decode_utf8(s, i);
    i += d.length;
    return d.code_point;
}

// Control characters and the format characters that render as nothing.
bool is_invisible(char32_t cp) {
    // These are the C0 and C1 control ranges. A lone byte such as 0x85 decodes as ill-formed with
    // code point 0x85, so it is escaped here.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
    if (cp == 0xAD || cp == 0x34F || cp == 0x61C || cp == 0x180E || cp == 0xFEFF) return true;
    if ((cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F)) return true;
    if ((cp >= 0xFFF0 && cp <= 0xFFFB) || (cp >= 0xE0000 && cp <= 0xE0FFF)) return true;
    if (cp >= 0xD800 && cp <= 0xDFFF) return true;
    return false;
}

}  // namespace

void append_quote_debug(std::string& out, std::string_view s) {
    out.push_back('"');
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t start = i;
        const char32_t cp = next_code_point(s, i);
        switch (cp) {
            case '"':
                out.append("\\\"");
                // continue moves to the next loop pass and skips the invisible check; i has
                // already moved past the code point.
                continue;
            case '\\':
                out.append("\\\\");
                continue;
            case '\t':
                out.append("\\t");
                continue;
            case '\r':
                out.append("\\r");
                continue;
            case '\n':
                out.append("\\n");
                continue;
            case 0:
                out.append("\\0");
                continue;
            default:
                break;
        }
        if (is_invisible(cp)) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
            out.append(buf);
        } else {
            // Copies exactly the bytes consumed, so an ill-formed byte outside the invisible set
            // passes through as the raw byte.
            out.append(s.substr(start, i - start));
        }
    }
    out.push_back('"');
}

std::string quote_debug(std::string_view s) {
    std::string out;
    // Two extra bytes for the quotes; escapes can still make the string grow.
    out.reserve(s.size() + 2);
    append_quote_debug(out, s);
    return out;
}

}  // namespace zorvan::text
