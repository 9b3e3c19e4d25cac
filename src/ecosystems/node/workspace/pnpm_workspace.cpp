/*
 * Reads the workspace globs of pnpm-workspace.yaml one line at a time. Each line loses a trailing
 * CR and any comment, and blank lines and document markers are skipped. Two flags, whether
 * "packages:" was seen and whether a block list is open, decide whether a line is a list item, a
 * key or something to ignore. List items and flow-list entries go through
 * parse_workspace_glob_scalar, which turns one scalar into a glob or a message. QuoteState is
 * shared by comment removal and flow-list splitting so that '#' and ',' inside quotes stay text.
 * Errors never stop the reading, and the patterns are sorted and de-duplicated at the end.
 */
#include "ecosystems/node/workspace/pnpm_workspace.hpp"

#include <algorithm>

#include "platform/json/json.hpp"
#include "platform/text/text.hpp"

namespace zorvan::node {
namespace {

constexpr std::string_view kOnlyList = "only a YAML list is supported after `packages:`";
constexpr std::string_view kExpectedItem = "expected a `- <workspace glob>` list item";
constexpr std::string_view kUnterminated = "unterminated quoted scalar";

// Quote tracking shared by comment removal and flow-list splitting: a double
// quote toggles double-quote mode unless single-quote mode is on, and the
// other way round; inside double quotes a backslash escapes the next
// character.
struct QuoteState {
    bool in_double = false;
    bool in_single = false;
    bool escaped = false;

    bool quoted() const { return in_double || in_single; }

    // Feeds one character; false when it is structural (outside quotes and
    // not a quote character itself).
    bool feed(char c) {
        // Inside double quotes the character after a backslash is taken as text whatever it is, so
        // \" does not close the string.
        if (escaped) {
            escaped = false;
            return true;
        }
        if (in_double) {
            if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_double = false;
            }
            return true;
        }
        // Single quotes have no escape: a YAML '' inside single quotes closes and at once reopens
        // the quote, so the state still ends up quoted.
        if (in_single) {
            if (c == '\'') in_single = false;
            return true;
        }
        if (c == '"') {
            in_double = true;
            return true;
        }
        if (c == '\'') {
            in_single = true;
            return true;
        }
        return false;
    }
};

// Cuts the line at the first '#' outside quotes; for `- "a#b" # x` the result is `- "a#b" `. After
// an unterminated quote the rest of the line counts as quoted, so nothing is cut.
std::string_view strip_comment(std::string_view line) {
    QuoteState q;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (!q.feed(line[i]) && line[i] == '#') return line.substr(0, i);
    }
    return line;
}

// Builds the "line N: message" form used for every message except the duplicate-key one.
std::string at_line(std::size_t line, std::string_view message) {
    return "line " + std::to_string(line) + ": " + std::string(message);
}

// Collects patterns and errors; a failing item is recorded as an error and reading goes on with
// the next line.
struct Reader {
    PnpmWorkspace out;

    void item(std::size_t line, std::string_view text) {
        GlobScalar g = parse_workspace_glob_scalar(text);
        if (g.glob) {
            out.patterns.push_back(std::move(*g.glob));
        } else {
            out.errors.push_back(at_line(line, g.error));
        }
    }

    // v is "[...]"; the items are added all together or not at all.
    void flow_list(std::size_t line, std::string_view v) {
        // The caller only passes a v that starts with '[' and ends with ']', so v has at least two
        // characters.
        const std::string_view inner = v.substr(1, v.size() - 2);
        if (text::trim_ascii(inner).empty()) return;
        std::vector<std::string_view> items;
        QuoteState q;
        std::size_t start = 0;
        for (std::size_t i = 0; i < inner.size(); ++i) {
            // Commas inside quotes do not split: `[a, 'b,c']` gives the items `a` and ` 'b,c'`,
            // which are later trimmed and decoded to `a` and `b,c`.
            if (!q.feed(inner[i]) && inner[i] == ',') {
                items.push_back(inner.substr(start, i - start));
                start = i + 1;
            }
        }
        // An open quote at the end means the list is not understood, so none of its items is kept.
        if (q.quoted()) {
            out.errors.push_back(at_line(line, kUnterminated));
            return;
        }
        // The text after the last comma is the last item; a trailing comma leaves it blank,
        // parse_workspace_glob_scalar rejects it, and the whole list is dropped.
        items.push_back(inner.substr(start));
        std::vector<std::string> globs;
        globs.reserve(items.size());
        for (const std::string_view raw : items) {
            GlobScalar g = parse_workspace_glob_scalar(text::trim_ascii(raw));
            if (!g.glob) {
                out.errors.push_back(at_line(line, g.error));
                return;
            }
            globs.push_back(std::move(*g.glob));
        }
        for (auto& g : globs) out.patterns.push_back(std::move(g));
    }
};

}  // namespace

PnpmWorkspace parse_pnpm_workspace(std::string_view text) {
    Reader r;
    bool seen_packages = false;
    bool in_list = false;
    std::size_t line_no = 0;
    std::size_t pos = 0;
    // Running while pos equals the size also visits the text after a final newline; setting pos
    // past the end after the last line stops the loop.
    while (pos <= text.size()) {
        const auto lf = text.find('\n', pos);
        std::string_view line = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        pos = (lf == std::string_view::npos) ? text.size() + 1 : lf + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = strip_comment(line);
        const std::string_view t = text::trim_ascii(line);
        if (t.empty() || t == "---" || t == "...") continue;
        // t is non-empty, so line is too; a line is top-level when its first character is not
        // white space.
        const bool top_level = !text::is_ascii_space(line.front());
        if (!top_level) {
            // Indented lines outside a packages block list, such as the values of other keys, are
            // ignored.
            if (!in_list) continue;
            if (t.front() == '-') {
                r.item(line_no, t.substr(1));
            } else {
                r.out.errors.push_back(at_line(line_no, kExpectedItem));
            }
            continue;
        }
        if (in_list) {
            // Block items may also start at column zero, so "- a" stays in the list, and a bare
            // "-" gives an empty-glob error.
            if (t == "-") {
                r.item(line_no, "");
                continue;
            }
            // Any other one-character top-level line ends the list and is otherwise ignored.
            if (t.size() == 1) {
                in_list = false;
                continue;
            }
            if (t.starts_with("- ")) {
                r.item(line_no, t.substr(1));
                continue;
            }
        }
        // Any top-level line starting with "packages:" is the key. The rest of the line picks the
        // form: nothing opens a block list, "[]" is an empty list, "[...]" is a flow list, and
        // anything else is an error.
        if (t.starts_with("packages:")) {
            // A repeated key is reported, and its items are still read.
            if (seen_packages) r.out.errors.push_back("duplicate `packages` key at line " + std::to_string(line_no));
            seen_packages = true;
            const std::string_view v = text::trim_ascii(t.substr(9));
            if (v.empty()) {
                in_list = true;
            } else if (v == "[]") {
                in_list = false;
            } else if (v.front() == '[' && v.back() == ']') {
                r.flow_list(line_no, v);
                in_list = false;
            } else {
                r.out.errors.push_back(at_line(line_no, kOnlyList));
                in_list = false;
            }
            continue;
        }
        in_list = false;
    }
    // The key counts even when its list is empty or held only errors.
    r.out.declares_packages = seen_packages;
    auto& p = r.out.patterns;
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
    return std::move(r.out);
}

GlobScalar parse_workspace_glob_scalar(std::string_view text) {
    GlobScalar out;
    // Trailing commas are removed before the quotes are looked at, so `'a',` reads as `a`.
    std::string_view t = text::trim_ascii(text);
    while (!t.empty() && t.back() == ',') t.remove_suffix(1);
    t = text::trim_ascii(t);
    const auto empty = [&] {
        out.error = "workspace glob is empty";
        return out;
    };
    if (t.empty()) return empty();
    if (t.front() == '"') {
        // The literal must close before the end; only JSON white space
        // (space, tab, CR, LF) may follow it, which a whole-document parse
        // enforces.
        json::JsonParse parsed = json::parse_json(t);
        if (!parsed.value) {
            out.error = "invalid double-quoted workspace glob: " + parsed.error;
            return out;
        }
        std::string decoded = std::move(parsed.value->text);
        if (decoded.empty()) return empty();
        out.glob = std::move(decoded);
        return out;
    }
    if (t.front() == '\'') {
        // A lone quote is unterminated too, because a closed literal needs at least two
        // characters.
        if (t.size() < 2 || t.back() != '\'') {
            out.error = "unterminated single-quoted workspace glob";
            return out;
        }
        const std::string_view inner = t.substr(1, t.size() - 2);
        std::string decoded;
        decoded.reserve(inner.size());
        // Each '' pair is kept as one quote and its second half is skipped, so `'it''s'` decodes
        // to `it's`.
        for (std::size_t i = 0; i < inner.size(); ++i) {
            decoded.push_back(inner[i]);
            if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
        }
        if (decoded.empty()) return empty();
        out.glob = std::move(decoded);
        return out;
    }
    if (t.front() == '[' || t.front() == '{' || t.find('\n') != std::string_view::npos) {
        out.error = "unsupported YAML workspace glob construct";
        return out;
    }
    // A plain scalar is kept as written after trimming, with no unescaping.
    out.glob = std::string(t);
    return out;
}

}  // namespace zorvan::node
