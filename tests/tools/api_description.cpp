// Prints, as JSON, what the interpreter sees of the result records, read from
// the field tables (model/fields.hpp): each class with its attributes and
// their Python types, in declaration order, and the closed sets of text values
// that fields take (codes and severities from the diagnostic catalogue). scripts/gen_stub.py
// renders it as the type stub python/_zorvan.pyi.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "diagnostics/catalogue.hpp"
#include "ecosystems/catalogue/catalogue.hpp"
#include "model/fields.hpp"
#include "model/vocabulary.hpp"

namespace {

using namespace zorvan;

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

// The Python type of an attribute holding a T: "str", "int", "bool", a class
// name, "list[...]" and "... | None" as the read-only getters return them.
template <typename T>
std::string python_type() {
    if constexpr (std::is_same_v<T, std::string>) {
        return "str";
    } else if constexpr (std::is_same_v<T, bool>) {
        return "bool";
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return "int";
    } else if constexpr (IsOptional<T>::value) {
        return python_type<typename T::value_type>() + " | None";
    } else if constexpr (IsVector<T>::value) {
        return "list[" + python_type<typename T::value_type>() + "]";
    } else {
        return std::string(RecordInfo<T>::name);
    }
}

template <typename R>
nlohmann::ordered_json describe() {
    nlohmann::ordered_json fields = nlohmann::ordered_json::array();
    for_each_field<R>([&](const auto& field) {
        using Type = typename std::remove_cvref_t<decltype(field)>::Type;
        fields.push_back(nlohmann::ordered_json{{"name", field.name}, {"type", python_type<Type>()}});
    });
    return {{"name", RecordInfo<R>::name}, {"fields", fields}};
}

struct ClosedSet {
    std::string alias;                // the type's name in the stub
    std::vector<std::string> fields;  // "Class.attribute" for each field holding one
    std::vector<std::string> values;
};

template <typename Texts>
std::vector<std::string> texts(const Texts& in) {
    return {in.begin(), in.end()};
}

template <typename... Sets>
std::vector<std::string> joined(const Sets&... sets) {
    std::vector<std::string> out;
    (out.insert(out.end(), sets.begin(), sets.end()), ...);
    return out;
}

// The languages, every catalogue row that becomes a technology, and the
// Python-and-Node integration assembly adds.
std::vector<std::string> technology_names() {
    std::vector<std::string> names{"python", "typescript", "javascript"};
    for (const catalogue::Row& row : catalogue::rows()) {
        if (row.name != "inertia") names.emplace_back(row.name);
    }
    names.emplace_back("cross-inertia");
    return names;
}

std::vector<std::string> technology_kinds() {
    std::vector<std::string> kinds{"language"};
    for (const catalogue::Row& row : catalogue::rows()) {
        if (std::find(kinds.begin(), kinds.end(), row.kind) == kinds.end()) kinds.emplace_back(row.kind);
    }
    return kinds;
}

std::vector<ClosedSet> closed_sets() {
    using namespace vocabulary;
    std::vector<std::string> codes;
    for (const diagnostics::CodeEntry& entry : diagnostics::kCatalogue) codes.emplace_back(entry.name);
    return {
        {"Code", {"Diagnostic.code"}, codes},
        {"Severity", {"Diagnostic.severity"}, texts(diagnostics::kSeverityNames)},
        {"Status", {"ScanResult.status"}, texts(kStatuses)},
        {"Completeness", {"ScanResult.completeness"}, texts(kCompleteness)},
        {"Ecosystem", {"DependencySet.ecosystem"}, texts(kEcosystems)},
        {"TechnologyName", {"Technology.name"}, technology_names()},
        {"TechnologyKind", {"Technology.kind"}, technology_kinds()},
        {"Role", {"Technology.role"}, texts(kRoles)},
        {"Confidence", {"Technology.confidence"}, texts(kConfidences)},
        {"EvidenceKind", {"Evidence.kind"}, texts(kEvidenceKinds)},
        {"EntrypointKind", {"Entrypoint.kind"}, texts(kEntrypointKinds)},
        {"EntrypointSource", {"Entrypoint.source"}, texts(kEntrypointSources)},
        {"ManifestKind", {"ManifestRef.kind"}, texts(kManifestKinds)},
        {"PackageManager", {"DependencySet.package_manager"}, joined(kPythonPackageManagers, kNodePackageManagers)},
        {"NodePackageManager", {"BuildScript.package_manager"}, texts(kNodePackageManagers)},
        {"WorkspaceKind", {"Workspace.kind"}, joined(kWorkspaceKindsBesideNodeManagers, kNodePackageManagers)},
        {"RequestReason", {"FileRequest.reason"}, texts(kRequestReasons)},
    };
}

}  // namespace

int main() {
    nlohmann::ordered_json out;
    // The classes in the order the module adds them.
    out["classes"] = nlohmann::ordered_json::array();
    for_each_record(ResultRecords{}, [&]<typename R>() { out["classes"].push_back(describe<R>()); });
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    for (const ClosedSet& set : closed_sets()) {
        values[set.alias] = {{"fields", set.fields}, {"values", set.values}};
    }
    out["values"] = values;
    std::cout << out.dump(2) << "\n";
}
