/*
 * Parses TOML text into a TomlValue tree in three steps. check_nesting makes one lexical pass that
 * bounds the depth the text can build and refuses text past kMaxTomlDepth. toml++ then parses the
 * text, and convert copies its nodes recursively into TomlValue, sorting each table's entries by
 * key and rendering floats and date-time values as text. find relies on that sort for its binary
 * search, and the remaining functions build key paths, kind names and type errors with source
 * positions for callers.
 */
#include "platform/toml/toml_tree.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <toml++/toml.h>

namespace zorvan {
namespace {

// Formats the position used by nesting errors, toml++ parse errors and type errors.
std::string position_suffix(std::uint64_t line, std::uint64_t column) {
    return " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
}

// Lexical pre-pass: walks the text once, skipping comments and strings, and
// keeps an upper bound of the tree depth the document builds. Each open
// bracket or brace counts one level plus the components of the dotted key
// it is the value of; inside a table header the components become the base
// for the key/value lines that follow. Gives up silently on malformed text
// (toml++ reports that) and returns an error once the bound passes the limit.
std::optional<TomlError> check_nesting(std::string_view t) {
    const std::size_t n = t.size();
    std::size_t i = 0;
    std::uint64_t line = 1;
    std::size_t line_start = 0;
    // A stack with the weight of each bracket or brace still open; open_sum holds their total.
    std::vector<std::size_t> open_weights;
    std::size_t open_sum = 0;
    // Dots since the last delimiter; "=" does not reset it, so the components
    // of a key carry over to the container that is its value.
    std::size_t seg_dots = 0;
    // The key components of the last table header. They are added to every later depth check until
    // the next header resets them.
    std::size_t header_comps = 0;
    bool in_header = false;
    // The largest number of dots seen in one segment of the header being read.
    std::size_t header_max_dots = 0;
    // True while the line holds only spaces, tabs or CR. A "[" seen then, with nothing open,
    // starts a table header rather than an array value.
    bool line_blank = true;

    auto too_deep = [&](std::size_t pos) {
        // The column is 1-based and counted in bytes from the line start.
        return TomlError{"nesting exceeds the maximum depth of " + std::to_string(kMaxTomlDepth) +
                         position_suffix(line, pos - line_start + 1)};
    };
    auto newline_at = [&](std::size_t pos) {
        ++line;
        line_start = pos + 1;
    };

    while (i < n) {
        const char c = t[i];
        if (c == '\n') {
            newline_at(i);
            // A key does not span lines, so its dots stop counting at the newline.
            seg_dots = 0;
            line_blank = true;
            ++i;
            continue;
        }
        // A comment runs to the newline, and the next pass handles that newline.
        if (c == '#') {
            while (i < n && t[i] != '\n') ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            const bool basic = c == '"';
            line_blank = false;
            // A triple quote opens a multi-line string. Newlines inside it are counted so that
            // later error positions stay right.
            if (i + 2 < n && t[i + 1] == c && t[i + 2] == c) {
                i += 3;
                bool closed = false;
                while (i < n) {
                    if (t[i] == '\n') {
                        newline_at(i);
                        ++i;
                    } else if (basic && t[i] == '\\') {
                        // A backslash skips the next byte, and a line-ending backslash still
                        // counts its newline.
                        if (i + 1 < n && t[i + 1] == '\n') newline_at(i + 1);
                        i += 2;
                    } else if (t[i] == c && i + 2 < n && t[i + 1] == c && t[i + 2] == c) {
                        i += 3;
                        // Up to two quotes may directly precede the closing delimiter.
                        for (int extra = 0; extra < 2 && i < n && t[i] == c; ++extra) ++i;
                        closed = true;
                        break;
                    } else {
                        ++i;
                    }
                }
                // The string is never closed, so the pass gives up and leaves the error to toml++.
                if (!closed) return std::nullopt;
            } else {
                ++i;
                while (i < n && t[i] != c && t[i] != '\n') {
                    // An escape skips the escaped byte so that \" does not end the string; a
                    // backslash before a newline does not skip past it.
                    if (basic && t[i] == '\\' && i + 1 < n && t[i + 1] != '\n') ++i;
                    ++i;
                }
                // A single-line string still open at the newline is abandoned, and the newline is
                // handled on the next pass.
                if (i < n && t[i] == c) ++i;
            }
            continue;
        }
        switch (c) {
            case '[':
            case '{': {
                // A header starts only when nothing is open and the line is still blank. The
                // second "[" of "[[name]]" finds one bracket already open, so it does not start
                // another header.
                if (c == '[' && open_weights.empty() && line_blank) {
                    in_header = true;
                    header_max_dots = 0;
                    header_comps = 0;
                }
                // A container counts its own level plus the key components before it. In "a.b.c =
                // [[1]]" the outer "[" weighs 3 and the inner one 1, so open_sum is 4.
                const std::size_t weight = seg_dots + 1;
                open_weights.push_back(weight);
                open_sum += weight;
                seg_dots = 0;
                // A new header resets header_comps to 0, so the header's own bracket counts only
                // itself.
                if (header_comps + open_sum > kMaxTomlDepth) return too_deep(i);
                break;
            }
            case ']':
            case '}':
                // Inside a header, dots mark key components: "[x.y.z]" leaves header_max_dots at 2
                // and so header_comps at 3.
                if (in_header) header_max_dots = std::max(header_max_dots, seg_dots);
                // A closer with nothing open is ignored.
                if (!open_weights.empty()) {
                    open_sum -= open_weights.back();
                    open_weights.pop_back();
                }
                if (in_header && open_weights.empty()) {
                    header_comps = header_max_dots + 1;
                    in_header = false;
                }
                seg_dots = 0;
                break;
            case ',':
                seg_dots = 0;
                break;
            case '.':
                ++seg_dots;
                // Counts the components a dotted key adds beyond the open containers. Dots in
                // numbers such as 1.5 count too, which only raises the bound.
                if (header_comps + open_sum + seg_dots + 1 > kMaxTomlDepth) return too_deep(i);
                break;
            default:
                break;
        }
        // Any other character, brackets included, makes the line non-blank.
        if (c != ' ' && c != '\t' && c != '\r') line_blank = false;
        ++i;
    }
    return std::nullopt;
}

std::string two(unsigned v) {
    char buf[8];
    // Writes v modulo 100 as two zero-padded digits.
    std::snprintf(buf, sizeof buf, "%02u", v % 100);
    return buf;
}

std::string render_date(const toml::date& d) {
    char buf[16];
    // The year is zero-padded to at least four digits.
    std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(d.year));
    return std::string(buf) + "-" + two(d.month) + "-" + two(d.day);
}

std::string render_time(const toml::time& t) {
    std::string out = two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
    if (t.nanosecond != 0) {
        char buf[16];
        // Writes a nine-digit fraction and strips trailing zeros, so 500000000 ns gives ".5". The
        // loop stops because a nonzero value leaves at least one nonzero digit.
        std::snprintf(buf, sizeof buf, ".%09u", static_cast<unsigned>(t.nanosecond));
        std::string frac = buf;
        while (frac.back() == '0') frac.pop_back();
        out += frac;
    }
    return out;
}

std::string render_offset(const toml::time_offset& o) {
    // A zero offset is written "Z".
    if (o.minutes == 0) return "Z";
    const int m = o.minutes < 0 ? -o.minutes : o.minutes;
    // The minutes are split into hours and minutes, so -330 gives "-05:30".
    return std::string(o.minutes < 0 ? "-" : "+") + two(static_cast<unsigned>(m / 60)) + ":" +
           two(static_cast<unsigned>(m % 60));
}

std::string render_float(double v) {
    // NaN is written without a sign.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[40];
    // 17 significant digits are enough for the text to read back as the same double.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Depth is bounded by check_nesting before this runs.
TomlValue convert(const toml::node& node) {
    TomlValue out;
    // The node's position is where toml++ reports its source begins.
    out.line = static_cast<std::uint32_t>(node.source().begin.line);
    out.column = static_cast<std::uint32_t>(node.source().begin.column);
    switch (node.type()) {
        case toml::node_type::table: {
            out.kind = TomlKind::Table;
            const toml::table& tbl = *node.as_table();
            out.table.reserve(tbl.size());
            for (auto&& [key, value] : tbl) {
                out.table.push_back(TomlEntry{std::string(key.str()), convert(value)});
            }
            // Sorted by key so that find can binary search; keys within a parsed table are
            // distinct.
            std::sort(out.table.begin(), out.table.end(),
                      [](const TomlEntry& a, const TomlEntry& b) { return a.key < b.key; });
            break;
        }
        case toml::node_type::array: {
            out.kind = TomlKind::Array;
            const toml::array& arr = *node.as_array();
            out.array.reserve(arr.size());
            for (const toml::node& element : arr) out.array.push_back(convert(element));
            break;
        }
        case toml::node_type::string:
            out.kind = TomlKind::String;
            out.text = node.as_string()->get();
            break;
        case toml::node_type::integer:
            out.kind = TomlKind::Integer;
            out.integer = node.as_integer()->get();
            break;
        case toml::node_type::floating_point:
            out.kind = TomlKind::Float;
            out.floating = node.as_floating_point()->get();
            // A float keeps both its value and its rendered text.
            out.text = render_float(out.floating);
            break;
        case toml::node_type::boolean:
            out.kind = TomlKind::Boolean;
            out.boolean = node.as_boolean()->get();
            break;
        case toml::node_type::date:
            out.kind = TomlKind::LocalDate;
            out.text = render_date(node.as_date()->get());
            break;
        case toml::node_type::time:
            out.kind = TomlKind::LocalTime;
            out.text = render_time(node.as_time()->get());
            break;
        case toml::node_type::date_time: {
            const toml::date_time& dt = node.as_date_time()->get();
            out.text = render_date(dt.date) + "T" + render_time(dt.time);
            // An offset makes the value an offset date-time and is appended to the text.
            if (dt.offset) {
                out.kind = TomlKind::OffsetDateTime;
                out.text += render_offset(*dt.offset);
            } else {
                out.kind = TomlKind::LocalDateTime;
            }
            break;
        }
        case toml::node_type::none:
            // A none node keeps the defaults of TomlValue.
            break;
    }
    return out;
}

bool is_bare_key(std::string_view key) {
    if (key.empty()) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

}  // namespace

const TomlValue* TomlValue::find(std::string_view key) const {
    if (kind != TomlKind::Table) return nullptr;
    // Relies on the key order set by convert.
    const auto it = std::lower_bound(table.begin(), table.end(), key,
                                     [](const TomlEntry& e, std::string_view k) { return e.key < k; });
    // Returns null for a missing key and for any value that is not a table. The returned pointer
    // points into table and stays valid only while table is unchanged.
    if (it == table.end() || it->key != key) return nullptr;
    return &it->value;
}

std::variant<TomlValue, TomlError> parse_toml(std::string_view text) {
    // The nesting check runs first, so text nested past kMaxTomlDepth is refused before toml++
    // parses it or convert recurses over it.
    if (auto err = check_nesting(text)) return *err;
    toml::parse_result parsed = toml::parse(text);
    if (!parsed) {
        const auto& e = parsed.error();
        return TomlError{std::string(e.description()) + position_suffix(e.source().begin.line, e.source().begin.column)};
    }
    TomlValue root = convert(parsed.table());
    root.line = 1;
    root.column = 1;
    return root;
}

std::string_view toml_kind_name(TomlKind kind) {
    switch (kind) {
        case TomlKind::String: return "string";
        case TomlKind::Integer: return "integer";
        case TomlKind::Float: return "float";
        case TomlKind::Boolean: return "boolean";
        case TomlKind::OffsetDateTime: return "offset date-time";
        case TomlKind::LocalDateTime: return "local date-time";
        case TomlKind::LocalDate: return "local date";
        case TomlKind::LocalTime: return "local time";
        case TomlKind::Array: return "array";
        case TomlKind::Table: return "table";
    }
    // Reached only for a kind value outside the enumerators.
    return "value";
}

std::string toml_key_path(std::string_view parent, std::string_view key) {
    std::string out(parent);
    if (!out.empty()) out += '.';
    // A bare key is appended as it is; any other key is quoted. For example, parent "tool" and key
    // "a.b" give tool."a.b".
    if (is_bare_key(key)) {
        out += key;
        return out;
    }
    out += '"';
    for (const char c : key) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string toml_index_path(std::string_view parent, std::size_t index) {
    // For example, "deps" and 2 give "deps[2]".
    return std::string(parent) + "[" + std::to_string(index) + "]";
}

std::string toml_type_error(std::string_view path, std::string_view expected, const TomlValue& found) {
    std::string out;
    out.reserve(path.size() + expected.size() + 64);
    out.append("`").append(path).append("` must be ").append(expected).append(", found ");
    out.append(toml_kind_name(found.kind));
    if (found.line != 0) out.append(position_suffix(found.line, found.column));
    return out;
}

}  // namespace zorvan
