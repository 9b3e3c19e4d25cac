#include "ecosystems/node/json_reader.hpp"

namespace zorvan::node {
namespace {

// The deepest array/object nesting of the text, counting brackets outside
// string literals, stopping as soon as the limit is passed. Malformed text is
// left to the parser, which reports it.
bool nesting_exceeds(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// nlohmann prefixes its messages with "[json.exception.parse_error.101] ";
// the bracketed tag means nothing to a reader of the repository.
std::string clean_message(std::string_view what) {
    if (!what.empty() && what.front() == '[') {
        const auto close = what.find("] ");
        if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    return std::string(what);
}

}  // namespace

JsonParse parse_json(std::string_view text) {
    JsonParse out;
    if (nesting_exceeds(text, kMaxJsonDepth)) {
        out.error = "nesting depth exceeds " + std::to_string(kMaxJsonDepth);
        return out;
    }
    try {
        out.value = nlohmann::json::parse(text.begin(), text.end(), nullptr, true, false);
    } catch (const nlohmann::json::exception& e) {
        out.value.reset();
        out.error = clean_message(e.what());
    }
    return out;
}

}  // namespace zorvan::node
