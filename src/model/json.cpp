/*
 * Serialises a ScanResult tree into canonical JSON by walking each record's field table. Strings,
 * booleans and unsigned integers are written directly, optionals as a value or null, vectors as
 * arrays and records as objects. One Writer appends everything to a caller-owned string and keeps
 * a stack of per-object flags so commas land only between keys.
 */
#include "model/json.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/fields.hpp"

namespace zorvan {
namespace {

// One pass into a growing buffer. Each record writes its fields in the order
// of its field table.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    // Copies each run of bytes that needs no escaping in one append. Bytes at or above 0x80 pass
    // through unchanged, so UTF-8 input stays UTF-8.
    void value(std::string_view s) {
        out_.push_back('"');
        std::size_t run = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            out_.append(s.data() + run, i - run);
            run = i + 1;
            switch (c) {
                case '"':
                    out_.append("\\\"");
                    break;
                case '\\':
                    out_.append("\\\\");
                    break;
                case 0x08:
                    out_.append("\\b");
                    break;
                case 0x09:
                    out_.append("\\t");
                    break;
                case 0x0A:
                    out_.append("\\n");
                    break;
                case 0x0C:
                    out_.append("\\f");
                    break;
                case 0x0D:
                    out_.append("\\r");
                    break;
                default: {
                    static constexpr char kHex[] = "0123456789abcdef";
                    const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                    out_.append(esc, sizeof esc);
                }
            }
        }
        out_.append(s.data() + run, s.size() - run);
        out_.push_back('"');
    }
    void value(const std::string& s) { value(std::string_view(s)); }
    void value(bool b) { out_.append(b ? "true" : "false"); }
    // The largest std::uint32_t has ten digits, so the 16-byte buffer cannot overflow and ec is
    // never an error.
    void value(std::uint32_t n) {
        char buf[16];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
        (void)ec;
        out_.append(buf, end);
    }
    template <typename T>
    void value(const std::optional<T>& v) {
        if (v) {
            value(*v);
        } else {
            out_.append("null");
        }
    }
    template <typename T>
    void value(const std::vector<T>& items) {
        out_.push_back('[');
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) out_.push_back(',');
            value(items[i]);
        }
        out_.push_back(']');
    }

    template <ResultRecord R>
    void value(const R& record) {
        open();
        for_each_field<R>([&](const auto& f) { field(f.name, record.*f.member); });
        close();
    }

private:
    // first_ holds one flag per open object, so nested records such as an Application inside a
    // ScanResult each track their own first key. Every open must be paired with a close.
    void open() {
        out_.push_back('{');
        first_.push_back(true);
    }
    void close() {
        out_.push_back('}');
        first_.pop_back();
    }
    template <typename T>
    void field(std::string_view name, const T& v) {
        if (!first_.back()) out_.push_back(',');
        first_.back() = false;
        out_.push_back('"');
        out_.append(name);
        out_.append("\":");
        value(v);
    }

    std::string& out_;
    std::vector<bool> first_;
};

}  // namespace

std::string to_canonical_json(const ScanResult& result) {
    std::string out;
    out.reserve(1024);
    Writer(out).value(result);
    return out;
}

}  // namespace zorvan
