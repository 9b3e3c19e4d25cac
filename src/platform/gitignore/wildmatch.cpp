/*
 * Compiles git-style ignore patterns into a flat list of Step, Loop and Jump nodes and matches
 * texts against them. compile_wildmatch takes a shortcut for patterns with no wildcard or escape.
 * Otherwise it translates the pattern piece by piece, with parse_set and add_named_class building
 * the byte sets for "[...]". classify then tags node lists that reduce to a literal, a "*" plus a
 * literal, or a lone star run, and the minimum length and possible last bytes are computed for
 * quick rejection. wildmatch rejects through may_match first, answers the tagged shapes directly,
 * and otherwise runs the nodes as a state set: in a 64-bit word below 64 nodes, in a byte vector
 * above.
 */
#include "platform/gitignore/wildmatch.hpp"

#include <algorithm>

namespace zorvan::gitignore {
namespace {

using ByteSet = std::bitset<256>;

// The set used by "?" and by any star run that is not a whole-component "**": every byte but "/".
ByteSet all_but_slash() {
    ByteSet s;
    s.set();
    s.reset('/');
    return s;
}

ByteSet single(unsigned char c) {
    ByteSet s;
    s.set(c);
    return s;
}

// The "[:name:]" classes, over ASCII only, as git defines them (its "space"
// leaves out vertical tab and form feed).
bool add_named_class(std::string_view name, ByteSet& set) {
    // Only bytes below 128 are tested, so no class sets a byte from 128 up; bits already in `set`
    // stay, so a class adds to the earlier members of the same bracket.
    auto add_if = [&](auto pred) {
        for (unsigned c = 0; c < 128; ++c) {
            if (pred(c)) set.set(c);
        }
    };
    auto lower = [](unsigned c) { return c >= 'a' && c <= 'z'; };
    auto upper = [](unsigned c) { return c >= 'A' && c <= 'Z'; };
    auto digit = [](unsigned c) { return c >= '0' && c <= '9'; };
    auto alpha = [&](unsigned c) { return lower(c) || upper(c); };
    // graph is the visible ASCII range, "!" through "~"; punct below is graph without letters and
    // digits.
    auto graph = [](unsigned c) { return c >= 33 && c <= 126; };
    if (name == "alnum") {
        add_if([&](unsigned c) { return alpha(c) || digit(c); });
    } else if (name == "alpha") {
        add_if(alpha);
    } else if (name == "blank") {
        add_if([](unsigned c) { return c == ' ' || c == '\t'; });
    } else if (name == "cntrl") {
        add_if([](unsigned c) { return c < 32 || c == 127; });
    } else if (name == "digit") {
        add_if(digit);
    } else if (name == "graph") {
        add_if(graph);
    } else if (name == "lower") {
        add_if(lower);
    } else if (name == "print") {
        add_if([](unsigned c) { return c >= 32 && c <= 126; });
    } else if (name == "punct") {
        add_if([&](unsigned c) { return graph(c) && !alpha(c) && !digit(c); });
    } else if (name == "space") {
        add_if([](unsigned c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    } else if (name == "upper") {
        add_if(upper);
    } else if (name == "xdigit") {
        add_if([&](unsigned c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
    } else {
        // An unknown name leaves `set` untouched; the caller turns the false into an error.
        return false;
    }
    return true;
}

// Parses the set that starts with the "[" at pat[open]. On success `next`
// is the index after the closing "]". The reading follows git: a "]" right
// after the opening (or after "!"/"^") is a member, "-" between two members
// forms a range, "\" escapes, and "[:" without a matching ":]" is a plain "[".
bool parse_set(std::string_view pat, std::size_t open, std::size_t& next, ByteSet& out, std::string& error) {
    const std::size_t n = pat.size();
    // Reading past the end yields 0, which every branch below treats as the end of the pattern.
    auto at = [&](std::size_t k) -> unsigned { return k < n ? static_cast<unsigned char>(pat[k]) : 0u; };
    std::size_t p = open + 1;
    unsigned c = at(p);
    bool negated = false;
    if (c == '!' || c == '^') {
        negated = true;
        c = at(++p);
    }
    ByteSet set;
    // prev holds the last single member read, or 0 after a range or a named class, so a "-" after
    // those is an ordinary member: in "[a-c-e]" the second "-" is a member, not a range.
    unsigned prev = 0;
    do {
        if (c == 0) {
            error = "unclosed character class";
            return false;
        }
        if (c == '\\') {
            c = at(++p);
            if (c == 0) {
                error = "unclosed character class";
                return false;
            }
            set.set(c);
        } else if (c == '-' && prev != 0 && at(p + 1) != 0 && at(p + 1) != ']') {
            c = at(++p);
            if (c == '\\') {
                c = at(++p);
                if (c == 0) {
                    error = "unclosed character class";
                    return false;
                }
            }
            // Bounds are compared as byte values; a reversed range such as "z-a" adds nothing,
            // since the loop starts above its end.
            for (unsigned x = prev; x <= c; ++x) set.set(x);
            // Setting c to 0 makes prev 0 below, so the end of a range cannot begin another range.
            c = 0;
        } else if (c == '[' && at(p + 1) == ':') {
            const std::size_t s = p + 2;
            std::size_t q = s;
            while (at(q) != 0 && at(q) != ']') ++q;
            if (at(q) == 0) {
                error = "unclosed character class";
                return false;
            }
            if (q == s || at(q - 1) != ':') {
                // No ":]": the "[" is an ordinary member.
                p = s - 2;
                c = '[';
                set.set('[');
            } else {
                // The name leaves out the trailing ":": for "[[:digit:]]" s is 3, q is 9, and the
                // name is the 5 bytes from index 3.
                const std::string_view name = pat.substr(s, q - s - 1);
                if (!add_named_class(name, set)) {
                    error = "invalid character class name '" + std::string(name) + "'";
                    return false;
                }
                // p = q makes the "]" of ":]" the current position, so the increment at the bottom
                // reads past it; c = 0 keeps a following "-" from forming a range.
                p = q;
                c = 0;
            }
        } else {
            set.set(c);
        }
        prev = c;
        c = at(++p);
    } while (c != ']');
    next = p + 1;
    // Negation flips all 256 bits, bytes from 128 up included; "/" and NUL are removed afterwards,
    // so no set, negated or not, contains either.
    if (negated) set.flip();
    set.reset('/');
    set.reset(0);
    out = set;
    return true;
}

// Looks at the node list only and runs before the quick-rejection fields are filled; a list
// fitting no special form keeps the General shape.
void classify(Wildmatch& w) {
    const auto& nodes = w.nodes;
    const ByteSet no_slash = all_but_slash();
    ByteSet all;
    all.set();
    // A Step with exactly one byte in its set is a literal byte, whether it came from a plain
    // byte, an escape, or a one-member set such as "[x]".
    auto is_literal = [](const Wildmatch::Node& node) {
        return node.op == Wildmatch::Op::Step && node.set.count() == 1;
    };
    auto literal_byte = [](const Wildmatch::Node& node) { return static_cast<char>(node.set._Find_first()); };
    auto literal_run = [&](std::size_t from, std::string& out) {
        for (std::size_t k = from; k < nodes.size(); ++k) {
            if (!is_literal(nodes[k])) return false;
            out.push_back(literal_byte(nodes[k]));
        }
        return true;
    };
    std::string lit;
    // Every node is literal: "\*" or "a[b]c" is then compared as the plain string "*" or "abc".
    if (literal_run(0, lit)) {
        w.shape = Wildmatch::Shape::Literal;
        w.literal = std::move(lit);
        return;
    }
    if (!nodes.empty() && nodes[0].op == Wildmatch::Op::Loop) {
        if (nodes.size() == 1) {
            // A lone Loop over every byte comes from a whole-component "**"; one over all but "/"
            // comes from any other star run.
            w.shape = nodes[0].set == all ? Wildmatch::Shape::Any : Wildmatch::Shape::AnyNoSlash;
            return;
        }
        lit.clear();
        // Suffix needs the leading Loop to exclude "/" and every later node to be literal: "*.o"
        // keeps ".o", and "**.o" gets the same shape because its star run does not end a
        // component.
        if (nodes[0].set == no_slash && literal_run(1, lit)) {
            w.shape = Wildmatch::Shape::Suffix;
            w.literal = std::move(lit);
        }
    }
}

// The automaton run with the state set in one machine word (patterns of
// fewer than 64 nodes, nearly all of them): no allocation per match.
bool run_small(const std::vector<Wildmatch::Node>& nodes, std::string_view text) {
    const std::size_t n = nodes.size();
    // Epsilon closure: a Loop may consume nothing, and a Jump reaches both its successor and its
    // target. Every such edge leads forward, so one ascending pass finds everything reachable;
    // bits set ahead of k are visited later in the same pass.
    auto close = [&](std::uint64_t st) {
        for (std::size_t k = 0; k < n; ++k) {
            if (!((st >> k) & 1u)) continue;
            if (nodes[k].op == Wildmatch::Op::Loop) {
                st |= std::uint64_t{1} << (k + 1);
            } else if (nodes[k].op == Wildmatch::Op::Jump) {
                st |= (std::uint64_t{1} << (k + 1)) | (std::uint64_t{1} << nodes[k].target);
            }
        }
        return st;
    };
    // Bit k set means node k is live; bit n, one past the last node, means the whole pattern has
    // been consumed, and n < 64 keeps that bit inside the word.
    std::uint64_t cur = close(1);
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        std::uint64_t next = 0;
        // Visits only the set bits, lowest first, clearing each one after use; the accept bit is
        // skipped by the k >= n test, and a Jump's empty set never consumes a byte.
        for (std::uint64_t live = cur; live != 0; live &= live - 1) {
            const auto k = static_cast<std::size_t>(__builtin_ctzll(live));
            if (k >= n || !nodes[k].set.test(c)) continue;
            if (nodes[k].op == Wildmatch::Op::Step) {
                next |= std::uint64_t{1} << (k + 1);
            } else if (nodes[k].op == Wildmatch::Op::Loop) {
                next |= std::uint64_t{1} << k;
            }
        }
        // No live state is left, so no continuation of the text can match and the rest is not
        // read.
        if (next == 0) return false;
        cur = close(next);
    }
    return ((cur >> n) & 1u) != 0;
}

// The same run as run_small with one byte per state, in vectors of nodes.size() + 1 entries whose
// last entry is the accept state; both vectors are reused for every byte.
bool run_large(const std::vector<Wildmatch::Node>& nodes, std::string_view text) {
    const std::size_t count = nodes.size() + 1;
    std::vector<unsigned char> cur(count, 0), nxt(count, 0);
    auto close = [&](std::vector<unsigned char>& st) {
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            if (!st[k]) continue;
            if (nodes[k].op == Wildmatch::Op::Loop) {
                st[k + 1] = 1;
            } else if (nodes[k].op == Wildmatch::Op::Jump) {
                st[k + 1] = 1;
                st[nodes[k].target] = 1;
            }
        }
    };
    cur[0] = 1;
    close(cur);
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        std::fill(nxt.begin(), nxt.end(), 0);
        bool any = false;
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            if (!cur[k] || !nodes[k].set.test(c)) continue;
            if (nodes[k].op == Wildmatch::Op::Step) {
                nxt[k + 1] = 1;
                any = true;
            } else if (nodes[k].op == Wildmatch::Op::Loop) {
                nxt[k] = 1;
                any = true;
            }
        }
        if (!any) return false;
        close(nxt);
        // After the swap nxt holds the old states; it is cleared at the top of the next iteration.
        cur.swap(nxt);
    }
    return cur[nodes.size()] != 0;
}

}  // namespace

// ok stays false and `error` is set when parsing fails, in which case the nodes may be partly
// built.
WildmatchCompiled compile_wildmatch(std::string_view pat) {
    WildmatchCompiled out;
    Wildmatch& w = out.pattern;
    // A pattern without wildcards or escapes (most ignore rules) matches
    // itself alone: no automaton is built for it.
    if (pat.find_first_of("\\?[*") == std::string_view::npos) {
        w.shape = Wildmatch::Shape::Literal;
        w.literal = std::string(pat);
        w.min_length = pat.size();
        if (pat.empty()) {
            // An empty literal matches only the empty text: min_length 0 and all last bytes let
            // may_match pass, and the compare in wildmatch decides.
            w.last_bytes.set();
        } else {
            w.last_bytes.set(static_cast<unsigned char>(pat.back()));
        }
        out.ok = true;
        return out;
    }
    const ByteSet no_slash = all_but_slash();
    ByteSet all;
    all.set();
    const std::size_t n = pat.size();
    std::size_t i = 0;
    auto push = [&](Wildmatch::Op op, const ByteSet& set, std::uint32_t target = 0) {
        Wildmatch::Node node;
        node.op = op;
        node.set = set;
        node.target = target;
        w.nodes.push_back(node);
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(pat[i]);
        if (c == '\\') {
            if (i + 1 >= n) {
                out.error = "dangling '\\'";
                return out;
            }
            // Any escaped byte, special or not, becomes a one-byte Step.
            push(Wildmatch::Op::Step, single(static_cast<unsigned char>(pat[i + 1])));
            i += 2;
        } else if (c == '?') {
            push(Wildmatch::Op::Step, no_slash);
            ++i;
        } else if (c == '[') {
            ByteSet set;
            std::size_t next = 0;
            if (!parse_set(pat, i, next, set, out.error)) return out;
            push(Wildmatch::Op::Step, set);
            i = next;
        } else if (c == '*') {
            // The whole star run is taken at once; two or more stars count as "**".
            std::size_t j = i;
            while (j < n && pat[j] == '*') ++j;
            const bool double_star = j - i >= 2;
            const bool starts_component = i == 0 || pat[i - 1] == '/';
            // An escaped "/" after the run also ends the component, as in "**\/x".
            const bool ends_component = j == n || pat[j] == '/' || (pat[j] == '\\' && j + 1 < n && pat[j + 1] == '/');
            if (double_star && starts_component && ends_component) {
                if (j < n && pat[j] == '/') {
                    // "**/": nothing, or anything that ends with "/".
                    const auto after = static_cast<std::uint32_t>(w.nodes.size() + 3);
                    push(Wildmatch::Op::Jump, ByteSet{}, after);
                    push(Wildmatch::Op::Loop, all);
                    push(Wildmatch::Op::Step, single('/'));
                    i = j + 1;
                } else {
                    // A trailing "**", or one before an escaped "/", is a Loop over every byte,
                    // "/" included.
                    push(Wildmatch::Op::Loop, all);
                    i = j;
                }
            } else {
                // Any other star run behaves like a single "*": "a**b" is matched as "a*b".
                push(Wildmatch::Op::Loop, no_slash);
                i = j;
            }
        } else {
            push(Wildmatch::Op::Step, single(c));
            ++i;
        }
    }
    classify(w);
    // The shortest way through skips every optional "**/" group; the last
    // byte is known when the pattern ends in a step outside such a group.
    bool ends_in_group = false;
    for (std::size_t k = 0; k < w.nodes.size();) {
        const auto& node = w.nodes[k];
        if (node.op == Wildmatch::Op::Jump) {
            if (node.target >= w.nodes.size()) ends_in_group = true;
            k = node.target;
            continue;
        }
        if (node.op == Wildmatch::Op::Step) ++w.min_length;
        ++k;
    }
    // In every other case the last byte may come from a Loop or from before a skipped group, so
    // all bytes are allowed.
    if (!w.nodes.empty() && w.nodes.back().op == Wildmatch::Op::Step && !ends_in_group) {
        w.last_bytes = w.nodes.back().set;
    } else {
        w.last_bytes.set();
    }
    out.ok = true;
    return out;
}

bool wildmatch(const Wildmatch& w, std::string_view text) {
    // Rejects texts shorter than min_length, or ending in a byte the pattern cannot end with,
    // before any shape test.
    if (!w.may_match(text)) return false;
    switch (w.shape) {
        case Wildmatch::Shape::Literal:
            return text == w.literal;
        case Wildmatch::Shape::Suffix:
            // The text must end in the literal and have no "/" before that ending; find returns
            // npos when there is none, which passes. "*.o" rejects "src/a.o", whose "/" at 3 lies
            // before the ending at 5.
            return text.size() >= w.literal.size() &&
                   text.compare(text.size() - w.literal.size(), w.literal.size(), w.literal) == 0 &&
                   text.find('/') >= text.size() - w.literal.size();
        case Wildmatch::Shape::AnyNoSlash:
            return text.find('/') == std::string_view::npos;
        case Wildmatch::Shape::Any:
            return true;
        case Wildmatch::Shape::General:
            break;
    }
    const auto& nodes = w.nodes;
    // Below 64 nodes the accept bit at position n still fits in the word.
    if (nodes.size() < 64) return run_small(nodes, text);
    return run_large(nodes, text);
}

}  // namespace zorvan::gitignore
