// A quick reader for the JSON most manifests hold: strings of printable
// ASCII with the short escapes, integers of at most 18 digits, literals,
// arrays and objects. It sends the same events as nlohmann's reader to the
// same receiver. On anything else — an error, a "\u" escape, a byte above
// 0x7F or below 0x20 in a string, a fraction or an exponent, a longer
// integer, a byte-order mark, arrays and objects nested deeper than
// max_depth — it gives up (returns false) without a message, and the caller
// reads the text again with nlohmann, whose answer, or error, is then the
// one given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvan::json {

template <typename Events>
class PlainReader {
public:
    PlainReader(std::string_view text, Events& events, std::size_t max_depth)
        : text_(text), events_(events), depth_left_(max_depth) {}

    // Reads one value surrounded by JSON white space only.
    bool read() {
        skip_space();
        if (!value()) return false;
        skip_space();
        return at_ == text_.size();
    }

private:
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    void skip_space() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
            ++at_;
        }
    }

    bool value() {
        switch (peek()) {
            case '{':
                return container(true);
            case '[':
                return container(false);
            case '"':
                return string(scratch_) && events_.string(scratch_);
            case 't':
                return literal("true") && events_.boolean(true);
            case 'f':
                return literal("false") && events_.boolean(false);
            case 'n':
                return literal("null") && events_.null();
            default:
                return number();
        }
    }

    bool literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    // An array or object at `at_` (its opening bracket): values, in an
    // object each after its key and ":", separated by ",".
    bool container(bool is_object) {
        if (depth_left_ == 0) return false;
        --depth_left_;
        ++at_;
        if (is_object) {
            events_.start_object(static_cast<std::size_t>(-1));
        } else {
            events_.start_array(static_cast<std::size_t>(-1));
        }
        const char close = is_object ? '}' : ']';
        skip_space();
        if (peek() != close) {
            for (;;) {
                if (is_object && !key()) return false;
                if (!value()) return false;
                skip_space();
                if (peek() != ',') break;
                ++at_;
                skip_space();
            }
            if (peek() != close) return false;
        }
        ++at_;
        ++depth_left_;
        return is_object ? events_.end_object() : events_.end_array();
    }

    // An object member's key and the ":" after it.
    bool key() {
        if (peek() != '"' || !string(scratch_)) return false;
        events_.key(scratch_);
        skip_space();
        if (peek() != ':') return false;
        ++at_;
        skip_space();
        return true;
    }

    // A string at `at_` (its opening quote) into `out`.
    bool string(std::string& out) {
        ++at_;
        out.clear();
        for (;;) {
            const std::size_t start = at_;
            while (at_ < text_.size()) {
                const auto c = static_cast<unsigned char>(text_[at_]);
                if (c == '"' || c == '\\' || c < 0x20 || c > 0x7F) break;
                ++at_;
            }
            out.append(text_.substr(start, at_ - start));
            if (at_ >= text_.size()) return false;
            const char c = text_[at_++];
            if (c == '"') return true;
            if (c != '\\' || at_ >= text_.size()) return false;
            switch (text_[at_++]) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                default:  // "\u" and invalid escapes
                    return false;
            }
        }
    }

    // "-"? ("0" | [1-9][0-9]*) with at most 18 digits, no fraction or
    // exponent: it fits a signed 64-bit integer either way.
    bool number() {
        const bool negative = peek() == '-';
        if (negative) ++at_;
        const std::size_t start = at_;
        if (!is_digit(peek())) return false;
        if (peek() == '0') {
            ++at_;
        } else {
            while (is_digit(peek())) ++at_;
        }
        const std::size_t digits = at_ - start;
        if (digits > 18) return false;
        const char next = peek();
        if (next == '.' || next == 'e' || next == 'E') return false;
        std::uint64_t n = 0;
        for (std::size_t i = start; i < at_; ++i) n = n * 10 + static_cast<std::uint64_t>(text_[i] - '0');
        // As nlohmann: a negative number is signed, any other unsigned.
        if (negative) return events_.number_integer(-static_cast<std::int64_t>(n));
        return events_.number_unsigned(n);
    }

    std::string_view text_;
    Events& events_;
    std::size_t at_ = 0;
    std::size_t depth_left_;  // arrays and objects that may still be opened
    std::string scratch_;
};

}  // namespace zorvan::json
