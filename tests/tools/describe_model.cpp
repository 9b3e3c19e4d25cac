// Prints the result model as JSON, read straight from the field tables and
// the diagnostic catalogue, for generators (type stubs, documentation) and
// tests that must agree with the native classes:
//   {"records": [{"name": "ScanResult", "fields": [{"name": "root", "type": "str"}, ...]}, ...],
//    "codes": [{"code": "ZR100", "severity": "info", "message": "..."}, ...],
//    "severities": ["info", "warning", "error"]}
// Records come in the order the module adds the classes; field types are
// written as Python annotations.
//   describe_model
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/catalogue.hpp"
#include "model/fields.hpp"

namespace {

template <typename T>
struct TypeName;

template <>
struct TypeName<std::string> {
    static std::string text() { return "str"; }
};
template <>
struct TypeName<bool> {
    static std::string text() { return "bool"; }
};
template <>
struct TypeName<std::uint32_t> {
    static std::string text() { return "int"; }
};
template <typename T>
struct TypeName<std::optional<T>> {
    static std::string text() { return TypeName<T>::text() + " | None"; }
};
template <typename T>
struct TypeName<std::vector<T>> {
    static std::string text() { return "list[" + TypeName<T>::text() + "]"; }
};
template <zorvan::ResultRecord R>
struct TypeName<R> {
    static std::string text() { return zorvan::RecordInfo<R>::name; }
};

}  // namespace

int main() {
    nlohmann::ordered_json out;
    out["records"] = nlohmann::ordered_json::array();
    zorvan::for_each_record(zorvan::ResultRecords{}, [&]<typename R>() {
        nlohmann::ordered_json fields = nlohmann::ordered_json::array();
        zorvan::for_each_field<R>([&](const auto& field) {
            using Type = typename std::remove_cvref_t<decltype(field)>::Type;
            fields.push_back({{"name", field.name}, {"type", TypeName<Type>::text()}});
        });
        out["records"].push_back({{"name", zorvan::RecordInfo<R>::name}, {"fields", fields}});
    });
    out["codes"] = nlohmann::ordered_json::array();
    for (const zorvan::diagnostics::CodeEntry& e : zorvan::diagnostics::kCatalogue) {
        out["codes"].push_back({{"code", std::string(e.name)},
                                {"severity", std::string(zorvan::diagnostics::severity_name(e.severity))},
                                {"message", std::string(e.message)}});
    }
    out["severities"] = nlohmann::ordered_json::array();
    for (const std::string_view s : zorvan::diagnostics::kSeverityNames) out["severities"].push_back(std::string(s));
    std::cout << out.dump(2) << '\n';
    return 0;
}
