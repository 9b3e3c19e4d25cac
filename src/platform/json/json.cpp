#include "platform/json/json.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <numeric>

#include "platform/json/plain_reader.hpp"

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

// Builds the value tree straight from the reader's events, without the
// reader's own tree. Nesting is bounded by kMaxJsonDepth (checked first).
class TreeBuilder {
public:
    std::optional<JsonValue> root;
    std::string error;

    bool null() { return add(JsonValue{}); }
    bool boolean(bool b) {
        JsonValue v;
        v.kind = JsonKind::Boolean;
        v.boolean = b;
        return add(std::move(v));
    }
    // Numbers keep the text the reader renders for them.
    template <typename Number>
    bool number(Number n) {
        JsonValue v;
        v.kind = JsonKind::Number;
        v.text = nlohmann::json(n).dump();
        return add(std::move(v));
    }
    bool number_integer(nlohmann::json::number_integer_t n) { return number(n); }
    bool number_unsigned(nlohmann::json::number_unsigned_t n) { return number(n); }
    bool number_float(nlohmann::json::number_float_t n, const std::string&) { return number(n); }
    bool string(std::string& s) {
        JsonValue v;
        v.kind = JsonKind::String;
        v.text = s;
        return add(std::move(v));
    }
    bool binary(nlohmann::json::binary_t&) { return add(JsonValue{}); }
    bool start_object(std::size_t) { return open(JsonKind::Object); }
    bool start_array(std::size_t) { return open(JsonKind::Array); }
    bool key(std::string& k) {
        keys_.back() = k;
        return true;
    }
    bool end_object() {
        JsonValue v = close();
        v.object = unique_in_key_order(std::move(v.object));
        return add(std::move(v));
    }
    bool end_array() { return add(close()); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error = clean_message(e.what());
        return false;
    }

private:
    bool open(JsonKind kind) {
        JsonValue v;
        v.kind = kind;
        open_.push_back(std::move(v));
        keys_.emplace_back();
        return true;
    }
    JsonValue close() {
        JsonValue v = std::move(open_.back());
        open_.pop_back();
        keys_.pop_back();
        return v;
    }
    bool add(JsonValue v) {
        if (open_.empty()) {
            root = std::move(v);
        } else if (open_.back().is_array()) {
            open_.back().array.push_back(std::move(v));
        } else {
            open_.back().object.push_back({std::move(keys_.back()), std::move(v)});
        }
        return true;
    }
    // Ascending byte order of keys; of a key written twice the last value.
    static std::vector<JsonEntry> unique_in_key_order(std::vector<JsonEntry> entries) {
        // Keys already strictly ascending (as npm writes dependencies) stay.
        if (std::adjacent_find(entries.begin(), entries.end(), [](const JsonEntry& a, const JsonEntry& b) {
                return !(a.key < b.key);
            }) == entries.end()) {
            return entries;
        }
        // Sorted by index, stably, so that each entry moves once.
        std::vector<std::uint32_t> order(entries.size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return entries[a].key < entries[b].key; });
        std::vector<JsonEntry> out;
        out.reserve(entries.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i + 1 < order.size() && entries[order[i + 1]].key == entries[order[i]].key) continue;
            out.push_back(std::move(entries[order[i]]));
        }
        return out;
    }

    std::vector<JsonValue> open_;    // the arrays and objects not yet closed, outermost first
    std::vector<std::string> keys_;  // per open container: the key of the member being read
};

}  // namespace

const JsonValue* JsonValue::find(std::string_view key) const {
    if (kind != JsonKind::Object) return nullptr;
    const auto it = std::lower_bound(object.begin(), object.end(), key,
                                     [](const JsonEntry& e, std::string_view k) { return e.key < k; });
    return it != object.end() && it->key == key ? &it->value : nullptr;
}

JsonParse parse_json(std::string_view text) {
    JsonParse out;
    {
        TreeBuilder quick;
        if (PlainReader<TreeBuilder>(text, quick, kMaxJsonDepth).read() && quick.root) {
            out.value = std::move(quick.root);
            return out;
        }
    }
    if (nesting_exceeds(text, kMaxJsonDepth)) {
        out.error = "nesting depth exceeds " + std::to_string(kMaxJsonDepth);
        return out;
    }
    TreeBuilder builder;
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                           /*strict=*/true, /*ignore_comments=*/false);
    } catch (const nlohmann::json::exception& e) {
        builder.error = clean_message(e.what());
    }
    if (parsed && builder.root) {
        out.value = std::move(builder.root);
    } else {
        out.error = builder.error.empty() ? std::string("invalid JSON") : std::move(builder.error);
    }
    return out;
}

}  // namespace zorvan::json
