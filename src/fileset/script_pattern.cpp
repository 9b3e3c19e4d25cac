#include "fileset/script_pattern.hpp"

#include <algorithm>

#include "platform/text/utf8.hpp"

namespace zorvan::fileset {
namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void append_folded(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(fold(static_cast<char>(cp)));
    } else {
        text::append_utf8(out, cp);
    }
}

bool equal_folded(std::string_view text, std::string_view folded) {
    if (text.size() != folded.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (fold(text[i]) != folded[i]) return false;
    }
    return true;
}

// Position just past the first occurrence of folded in text at or after
// from, or npos.
std::size_t find_folded(std::string_view text, std::string_view folded, std::size_t from) {
    const auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), folded.begin(),
                                folded.end(), [](char a, char b) { return fold(a) == b; });
    if (it == text.end() && !folded.empty()) return std::string_view::npos;
    return static_cast<std::size_t>(it - text.begin()) + folded.size();
}

}  // namespace

ScriptPatternFilter make_script_pattern_filter(const glob::Pattern& pattern) {
    using Kind = glob::Token::Kind;
    ScriptPatternFilter filter;
    const auto& tokens = pattern.tokens;
    for (const glob::Token& t : tokens) {
        if (t.kind == Kind::Char || t.kind == Kind::AnyChar || t.kind == Kind::Class) ++filter.min_bytes;
    }
    std::size_t first_wild = 0;
    while (first_wild < tokens.size() && tokens[first_wild].kind == Kind::Char) {
        append_folded(filter.prefix, tokens[first_wild++].ch);
    }
    if (first_wild == tokens.size()) return filter;  // a literal: the prefix says it all
    std::size_t last_wild = tokens.size() - 1;
    while (tokens[last_wild].kind == Kind::Char) --last_wild;
    for (std::size_t i = last_wild + 1; i < tokens.size(); ++i) append_folded(filter.suffix, tokens[i].ch);
    std::string run;
    for (std::size_t i = first_wild; i <= last_wild; ++i) {
        if (tokens[i].kind == Kind::Char) {
            append_folded(run, tokens[i].ch);
        } else if (!run.empty()) {
            filter.inner.push_back(std::move(run));
            run.clear();
        }
    }
    return filter;
}

bool may_match(const ScriptPatternFilter& filter, std::string_view subject) {
    // Every character is at least one byte.
    if (subject.size() < filter.min_bytes) return false;
    if (subject.size() < filter.prefix.size() + filter.suffix.size()) return false;
    if (!equal_folded(subject.substr(0, filter.prefix.size()), filter.prefix)) return false;
    if (!equal_folded(subject.substr(subject.size() - filter.suffix.size()), filter.suffix)) return false;
    // The inner runs, each found as early as possible after the one before:
    // when the pattern matches, each can be found no later than where the
    // match puts it.
    const std::string_view middle =
        subject.substr(filter.prefix.size(), subject.size() - filter.prefix.size() - filter.suffix.size());
    std::size_t at = 0;
    for (const std::string& run : filter.inner) {
        at = find_folded(middle, run, at);
        if (at == std::string_view::npos) return false;
    }
    return true;
}

}  // namespace zorvan::fileset
