#include "platform/json/json.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace zorvan::json {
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

// Copies the reader's tree; the depth is bounded by kMaxJsonDepth.
JsonValue convert(const nlohmann::json& value) {
    JsonValue out;
    switch (value.type()) {
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded:
            break;
        case nlohmann::json::value_t::boolean:
            out.kind = JsonKind::Boolean;
            out.boolean = value.get<bool>();
            break;
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            out.kind = JsonKind::Number;
            out.text = value.dump();
            break;
        case nlohmann::json::value_t::string:
            out.kind = JsonKind::String;
            out.text = value.get_ref<const std::string&>();
            break;
        case nlohmann::json::value_t::array:
            out.kind = JsonKind::Array;
            out.array.reserve(value.size());
            for (const nlohmann::json& element : value) out.array.push_back(convert(element));
            break;
        case nlohmann::json::value_t::object:
            // The reader's objects iterate in ascending key order.
            out.kind = JsonKind::Object;
            out.object.reserve(value.size());
            for (auto it = value.begin(); it != value.end(); ++it)
                out.object.push_back({it.key(), convert(it.value())});
            break;
        case nlohmann::json::value_t::binary:
            break;
    }
    return out;
}

}  // namespace

const JsonValue* JsonValue::find(std::string_view key) const {
    if (kind != JsonKind::Object) return nullptr;
    const auto it = std::lower_bound(object.begin(), object.end(), key,
                                     [](const JsonEntry& e, std::string_view k) { return e.key < k; });
    return it != object.end() && it->key == key ? &it->value : nullptr;
}

JsonParse parse_json(std::string_view text) {
    JsonParse out;
    if (nesting_exceeds(text, kMaxJsonDepth)) {
        out.error = "nesting depth exceeds " + std::to_string(kMaxJsonDepth);
        return out;
    }
    try {
        out.value = convert(nlohmann::json::parse(text.begin(), text.end(), nullptr, true, false));
    } catch (const nlohmann::json::exception& e) {
        out.value.reset();
        out.error = clean_message(e.what());
    }
    return out;
}

}  // namespace zorvan::json
