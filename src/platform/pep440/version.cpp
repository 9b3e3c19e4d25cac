// Version parsing, normal form and ordering.
#include <array>
#include <cstddef>

#include "platform/pep440/pep440.hpp"
#include "platform/pep440/text.hpp"
#include "platform/text/text.hpp"

namespace zorvan::pep440 {
namespace {

using text::is_alnum;
using text::is_digit;
using zorvan::text::ascii_lower;

// A single forward pass over the trimmed text. Every optional part of the
// grammar is tried at most once, in grammar order, so the parse is linear.
class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}

    bool at_end() const { return i_ == s_.size(); }
    std::size_t pos() const { return i_; }
    void reset(std::size_t p) { i_ = p; }
    // Reads as '\0' past the end, so lookaheads such as is_digit(peek(1)) simply fail at the end
    // of the text instead of reading out of range.
    char peek(std::size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }

    bool take(char c) {
        if (peek() != c) return false;
        ++i_;
        return true;
    }
    bool take_separator() {
        const char c = peek();
        if (c != '-' && c != '_' && c != '.') return false;
        ++i_;
        return true;
    }
    // Case-insensitive keyword.
    bool take_word(std::string_view w) {
        // Only the input side is lowered, so every keyword passed in must be written in lowercase;
        // the length check keeps the loop inside the text.
        if (s_.size() - i_ < w.size()) return false;
        for (std::size_t k = 0; k < w.size(); ++k) {
            if (ascii_lower(s_[i_ + k]) != w[k]) return false;
        }
        i_ += w.size();
        return true;
    }
    std::string_view take_digits() {
        const std::size_t start = i_;
        while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
        return s_.substr(start, i_ - start);
    }
    std::string_view take_alnum() {
        const std::size_t start = i_;
        while (i_ < s_.size() && is_alnum(s_[i_])) ++i_;
        return s_.substr(start, i_ - start);
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

// "[-_.]? LABEL [-_.]? DIGITS?" where the number defaults to 0.
std::string take_labelled_number(Cursor& c) {
    // The separator is optional and a missing number becomes "0", so "1.0a" reads as an alpha with
    // number "0".
    c.take_separator();
    const std::string_view n = c.take_digits();
    return n.empty() ? std::string("0") : text::strip_zeros(n);
}

bool parse_pre(Cursor& c, Version& v) {
    // Saving the start lets a separator with no label after it be given back: in "1.0.post1" the
    // "." is taken here, no label follows, and the reset leaves it for parse_post.
    const std::size_t start = c.pos();
    c.take_separator();
    // Longer spellings first so that "alpha" is not read as "a" + "lpha".
    struct Label {
        std::string_view word;
        PreKind kind;
    };
    // "pre" must also follow "preview", or "preview1" would match "pre" and leave "view1"
    // unparsed, which makes parse_version reject the text.
    static constexpr std::array<Label, 8> kLabels{{{"alpha", PreKind::Alpha},
                                                   {"a", PreKind::Alpha},
                                                   {"beta", PreKind::Beta},
                                                   {"b", PreKind::Beta},
                                                   {"preview", PreKind::Rc},
                                                   {"pre", PreKind::Rc},
                                                   {"rc", PreKind::Rc},
                                                   {"c", PreKind::Rc}}};
    // The first matching spelling wins and the eight spellings collapse to three kinds, so
    // "preview2", "pre2", "rc2" and "c2" all give an Rc pre-release.
    for (const Label& l : kLabels) {
        if (c.take_word(l.word)) {
            v.pre = PreRelease{l.kind, take_labelled_number(c)};
            return true;
        }
    }
    c.reset(start);
    return false;
}

bool parse_post(Cursor& c, Version& v) {
    const std::size_t start = c.pos();
    // Implicit post release: "1.0-1".
    if (c.peek() == '-' && is_digit(c.peek(1))) {
        c.take('-');
        v.post = text::strip_zeros(c.take_digits());
        return true;
    }
    c.take_separator();
    // "rev" is tried before "r" for the same reason as in parse_pre: trying "r" first would take
    // only the "r" of "rev3" and leave "ev3" behind.
    if (c.take_word("post") || c.take_word("rev") || c.take_word("r")) {
        v.post = take_labelled_number(c);
        return true;
    }
    c.reset(start);
    return false;
}

bool parse_dev(Cursor& c, Version& v) {
    const std::size_t start = c.pos();
    c.take_separator();
    if (c.take_word("dev")) {
        v.dev = take_labelled_number(c);
        return true;
    }
    c.reset(start);
    return false;
}

bool parse_local(Cursor& c, Version& v) {
    // No '+' means there is no local part, which counts as success; false comes back only when a
    // '+' or separator is not followed by an alphanumeric segment, as in "1.0+" or "1.0+a..b".
    if (!c.take('+')) return true;
    while (true) {
        const std::string_view part = c.take_alnum();
        if (part.empty()) return false;
        bool numeric = true;
        for (char ch : part) numeric = numeric && is_digit(ch);
        v.local.push_back(numeric ? LocalPart{true, text::strip_zeros(part)}
                                  : LocalPart{false, zorvan::text::ascii_lowered(part)});
        if (!c.take_separator()) return true;
    }
}

std::strong_ordering to_ordering(int c) {
    return c < 0 ? std::strong_ordering::less : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

int compare_release(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Missing components count as zero, so "1.0" and "1.0.0" are equal.
    const std::size_t n = a.size() > b.size() ? a.size() : b.size();
    for (std::size_t k = 0; k < n; ++k) {
        // Absent components compare as "0": "1.0" against "1.0.1" compares "0" with "1" at index 2
        // and returns a negative result.
        const std::string_view x = k < a.size() ? std::string_view(a[k]) : "0";
        const std::string_view y = k < b.size() ? std::string_view(b[k]) : "0";
        if (const int c = text::compare_digits(x, y)) return c;
    }
    return 0;
}

// Rank of the pre-release slot: a version with only a dev part sorts before
// every pre-release of the same release; one without a pre part after them.
int compare_pre(const Version& a, const Version& b) {
    // Rank 0 is a dev release with no pre or post part, 1 any pre-release, 2 everything else:
    // 1.0.dev1 < 1.0a1 < 1.0, while 1.0.post1.dev1 has rank 2.
    auto rank = [](const Version& v) {
        if (v.pre) return 1;
        if (!v.post && v.dev) return 0;
        return 2;
    };
    const int ra = rank(a);
    const int rb = rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra != 1 || !a.pre || !b.pre) return 0;
    if (a.pre->kind != b.pre->kind) return a.pre->kind < b.pre->kind ? -1 : 1;
    return text::compare_digits(a.pre->number, b.pre->number);
}

// compare passes -1 for post, so 1.0 sorts before 1.0.post0, and 1 for dev, so 1.0a1 sorts after
// 1.0a1.dev0.
int compare_optional_number(const std::optional<std::string>& a, const std::optional<std::string>& b, int absent_rank) {
    if (a && b) return text::compare_digits(*a, *b);
    if (!a && !b) return 0;
    // absent_rank < 0: absence sorts first; > 0: absence sorts last.
    return a ? -absent_rank : absent_rank;
}

// Segments are compared pairwise, text ones bytewise with std::string::compare; when one list is a
// prefix of the other the shorter sorts first, so +a < +a.1.
int compare_local(const std::vector<LocalPart>& a, const std::vector<LocalPart>& b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t k = 0; k < n; ++k) {
        const LocalPart& x = a[k];
        const LocalPart& y = b[k];
        if (x.numeric != y.numeric) return x.numeric ? 1 : -1;  // numbers after words
        const int c = x.numeric ? text::compare_digits(x.text, y.text) : x.text.compare(y.text);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

}  // namespace

std::optional<Version> parse_version(std::string_view input) {
    const auto trimmed = text::trim_space(input);
    if (!trimmed) return std::nullopt;
    Cursor c(*trimmed);
    Version v;
    if (ascii_lower(c.peek()) == 'v') c.take(c.peek());
    std::string_view first = c.take_digits();
    if (first.empty()) return std::nullopt;
    // Digits followed by '!' are the epoch, and a release must follow: "2!1.0" has epoch "2",
    // while "2!" alone is rejected.
    if (c.take('!')) {
        v.epoch = text::strip_zeros(first);
        first = c.take_digits();
        if (first.empty()) return std::nullopt;
    }
    v.release.push_back(text::strip_zeros(first));
    // A '.' joins the release only when a digit follows, so ".post1" in "1.0.post1" is left for
    // parse_post; a trailing "1." leaves its '.' unconsumed and is rejected at the end.
    while (c.peek() == '.' && is_digit(c.peek(1))) {
        c.take('.');
        v.release.push_back(text::strip_zeros(c.take_digits()));
    }
    // Each optional part is tried once in the fixed order pre, post, dev, local; parts out of that
    // order, as in "1.0.dev1a1", stay unconsumed and fail the at_end check.
    parse_pre(c, v);
    parse_post(c, v);
    parse_dev(c, v);
    if (!parse_local(c, v)) return std::nullopt;
    if (!c.at_end()) return std::nullopt;
    return v;
}

// Writes the normal form: the epoch only when it is not "0", pre labels as a, b or rc with no
// separator, ".post" and ".dev" prefixes, and local parts after '+' joined by '.', so
// "v1.0-Preview_2-r3+Ubuntu-1" comes out as "1.0rc2.post3+ubuntu.1".
std::string to_string(const Version& v) {
    std::string out;
    if (v.epoch != "0") {
        out += v.epoch;
        out += '!';
    }
    for (std::size_t k = 0; k < v.release.size(); ++k) {
        if (k) out += '.';
        out += v.release[k];
    }
    if (v.pre) {
        out += v.pre->kind == PreKind::Alpha ? "a" : (v.pre->kind == PreKind::Beta ? "b" : "rc");
        out += v.pre->number;
    }
    if (v.post) out += ".post" + *v.post;
    if (v.dev) out += ".dev" + *v.dev;
    for (std::size_t k = 0; k < v.local.size(); ++k) {
        out += k ? '.' : '+';
        out += v.local[k].text;
    }
    return out;
}

Version public_version(const Version& v) {
    Version out = v;
    out.local.clear();
    return out;
}

Version base_version(const Version& v) {
    Version out;
    out.epoch = v.epoch;
    out.release = v.release;
    return out;
}

// The first nonzero step decides, from most to least significant: epoch, release, pre slot, post,
// dev, then local.
std::strong_ordering compare(const Version& a, const Version& b) {
    if (const int c = text::compare_digits(a.epoch, b.epoch)) return to_ordering(c);
    if (const int c = compare_release(a.release, b.release)) return to_ordering(c);
    if (const int c = compare_pre(a, b)) return to_ordering(c);
    if (const int c = compare_optional_number(a.post, b.post, -1)) return to_ordering(c);
    if (const int c = compare_optional_number(a.dev, b.dev, 1)) return to_ordering(c);
    return to_ordering(compare_local(a.local, b.local));
}

}  // namespace zorvan::pep440
