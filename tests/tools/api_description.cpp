// Prints, as JSON, what the interpreter sees of the result records: each
// class with its attributes and their Python types, in declaration order, and
// the closed sets of text values that fields take. scripts/gen_stub.py
// renders it as the type stub python/_zorvan.pyi.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/diagnostics.hpp"
#include "ecosystems/catalogue/catalogue.hpp"
#include "model/records.hpp"
#include "model/vocabulary.hpp"

namespace {

using namespace zorvan;

template <typename R>
struct Described;

template <typename R, typename M>
struct Field {
    using member_type = M;
    std::string_view name;
    M R::*member;
};

#define ZORVAN_FIELD(R, name) Field<R, decltype(R::name)>{#name, &R::name}
#define ZORVAN_DESCRIBE(R, ...)                                    \
    template <>                                                    \
    struct Described<R> {                                          \
        static constexpr std::string_view name = #R;               \
        static constexpr auto fields() { return std::make_tuple(__VA_ARGS__); } \
    };

ZORVAN_DESCRIBE(Span, ZORVAN_FIELD(Span, start_line), ZORVAN_FIELD(Span, start_col), ZORVAN_FIELD(Span, end_line),
                ZORVAN_FIELD(Span, end_col))
ZORVAN_DESCRIBE(SourceRef, ZORVAN_FIELD(SourceRef, path), ZORVAN_FIELD(SourceRef, span))
ZORVAN_DESCRIBE(Diagnostic, ZORVAN_FIELD(Diagnostic, code), ZORVAN_FIELD(Diagnostic, severity),
                ZORVAN_FIELD(Diagnostic, message), ZORVAN_FIELD(Diagnostic, path), ZORVAN_FIELD(Diagnostic, span))
ZORVAN_DESCRIBE(Evidence, ZORVAN_FIELD(Evidence, kind), ZORVAN_FIELD(Evidence, path), ZORVAN_FIELD(Evidence, span),
                ZORVAN_FIELD(Evidence, detail))
ZORVAN_DESCRIBE(Entrypoint, ZORVAN_FIELD(Entrypoint, kind), ZORVAN_FIELD(Entrypoint, module),
                ZORVAN_FIELD(Entrypoint, attribute), ZORVAN_FIELD(Entrypoint, is_factory),
                ZORVAN_FIELD(Entrypoint, import_root), ZORVAN_FIELD(Entrypoint, source),
                ZORVAN_FIELD(Entrypoint, as_string))
ZORVAN_DESCRIBE(EnvVar, ZORVAN_FIELD(EnvVar, names), ZORVAN_FIELD(EnvVar, required),
                ZORVAN_FIELD(EnvVar, case_sensitive), ZORVAN_FIELD(EnvVar, value_kind),
                ZORVAN_FIELD(EnvVar, has_default), ZORVAN_FIELD(EnvVar, default_is_computed),
                ZORVAN_FIELD(EnvVar, source), ZORVAN_FIELD(EnvVar, origin_path), ZORVAN_FIELD(EnvVar, origin_span),
                ZORVAN_FIELD(EnvVar, origin_symbol), ZORVAN_FIELD(EnvVar, confidence))
ZORVAN_DESCRIBE(DeclaredDep, ZORVAN_FIELD(DeclaredDep, name), ZORVAN_FIELD(DeclaredDep, raw),
                ZORVAN_FIELD(DeclaredDep, specifier), ZORVAN_FIELD(DeclaredDep, extras),
                ZORVAN_FIELD(DeclaredDep, markers), ZORVAN_FIELD(DeclaredDep, group),
                ZORVAN_FIELD(DeclaredDep, source))
ZORVAN_DESCRIBE(ManifestRef, ZORVAN_FIELD(ManifestRef, path), ZORVAN_FIELD(ManifestRef, kind))
ZORVAN_DESCRIBE(DependencySet, ZORVAN_FIELD(DependencySet, ecosystem), ZORVAN_FIELD(DependencySet, package_manager),
                ZORVAN_FIELD(DependencySet, package_manager_version), ZORVAN_FIELD(DependencySet, manifests),
                ZORVAN_FIELD(DependencySet, declared))
ZORVAN_DESCRIBE(Technology, ZORVAN_FIELD(Technology, name), ZORVAN_FIELD(Technology, kind),
                ZORVAN_FIELD(Technology, role), ZORVAN_FIELD(Technology, confidence),
                ZORVAN_FIELD(Technology, evidence))
ZORVAN_DESCRIBE(BuildScript, ZORVAN_FIELD(BuildScript, name), ZORVAN_FIELD(BuildScript, command),
                ZORVAN_FIELD(BuildScript, package_manager), ZORVAN_FIELD(BuildScript, package_manager_version),
                ZORVAN_FIELD(BuildScript, argv), ZORVAN_FIELD(BuildScript, source))
ZORVAN_DESCRIBE(VersionPin, ZORVAN_FIELD(VersionPin, source), ZORVAN_FIELD(VersionPin, value))
ZORVAN_DESCRIBE(PythonInfo, ZORVAN_FIELD(PythonInfo, requires_python), ZORVAN_FIELD(PythonInfo, version_pins))
ZORVAN_DESCRIBE(NodeInfo, ZORVAN_FIELD(NodeInfo, requires_node), ZORVAN_FIELD(NodeInfo, version_pins))
ZORVAN_DESCRIBE(Application, ZORVAN_FIELD(Application, application_dir), ZORVAN_FIELD(Application, name),
                ZORVAN_FIELD(Application, technologies), ZORVAN_FIELD(Application, entrypoint),
                ZORVAN_FIELD(Application, dependencies), ZORVAN_FIELD(Application, build_scripts),
                ZORVAN_FIELD(Application, env_vars), ZORVAN_FIELD(Application, python),
                ZORVAN_FIELD(Application, node), ZORVAN_FIELD(Application, evidence),
                ZORVAN_FIELD(Application, diagnostics))
ZORVAN_DESCRIBE(Workspace, ZORVAN_FIELD(Workspace, kind), ZORVAN_FIELD(Workspace, path),
                ZORVAN_FIELD(Workspace, virtual_root), ZORVAN_FIELD(Workspace, members))
ZORVAN_DESCRIBE(FileRequest, ZORVAN_FIELD(FileRequest, path), ZORVAN_FIELD(FileRequest, reason),
                ZORVAN_FIELD(FileRequest, priority))
ZORVAN_DESCRIBE(ScanResult, ZORVAN_FIELD(ScanResult, schema_version), ZORVAN_FIELD(ScanResult, root),
                ZORVAN_FIELD(ScanResult, upload_root), ZORVAN_FIELD(ScanResult, scan_origin),
                ZORVAN_FIELD(ScanResult, status), ZORVAN_FIELD(ScanResult, completeness),
                ZORVAN_FIELD(ScanResult, file_requests), ZORVAN_FIELD(ScanResult, workspace),
                ZORVAN_FIELD(ScanResult, applications), ZORVAN_FIELD(ScanResult, diagnostics))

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
        return std::string(Described<T>::name);
    }
}

template <typename R>
nlohmann::ordered_json describe() {
    nlohmann::ordered_json fields = nlohmann::ordered_json::array();
    std::apply(
        [&](const auto&... field) {
            (fields.push_back(nlohmann::ordered_json{
                 {"name", field.name},
                 {"type", python_type<typename std::remove_cvref_t<decltype(field)>::member_type>()}}),
             ...);
        },
        Described<R>::fields());
    return {{"name", Described<R>::name}, {"fields", fields}};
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

}  // namespace

// The constructors live in zorvan::diag or zorvan::diagnostics by version.
namespace zorvan::diag {}
namespace zorvan::diagnostics {}

namespace {

using namespace zorvan::diag;
using namespace zorvan::diagnostics;

// One diagnostic of every code, each built by the catalogue's constructor.
std::vector<zorvan::Diagnostic> one_of_each_code() {
    const zorvan::Span span{};
    return {zr100(),         zr101({}, ""),     zr102(),         zr103("", ""),         zr104(""),
            zr111("", ""),   zr112("", ""),     zr200("", "", span), zr201("", ""),     zr202(""),
            zr203("", ""),   zr300(""),         zr301("", "", ""), zr306("", ""),       zr307("", ""),
            zr308({}, ""),   zr400(""),         zr401(""),       zr402(""),             zr500(""),
            zr501(""),       zr502(""),         zr503(""),       zr504(""),             zr505("", ""),
            zr700("", "", "", ""), zr800("", ""), zr801("", ""), zr802(0)};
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
    std::vector<std::string> severities;
    for (const Diagnostic& d : one_of_each_code()) {
        codes.push_back(d.code);
        severities.push_back(d.severity);
    }
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    const std::vector<std::string> severity_order{"info", "warning", "error"};
    std::vector<std::string> ordered_severities;
    for (const std::string& s : severity_order) {
        if (std::find(severities.begin(), severities.end(), s) != severities.end()) ordered_severities.push_back(s);
    }
    return {
        {"Code", {"Diagnostic.code"}, codes},
        {"Severity", {"Diagnostic.severity"}, ordered_severities},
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
    out["classes"] = {describe<FileRequest>(),   describe<ScanResult>(), describe<Workspace>(),
                      describe<Application>(),   describe<Technology>(), describe<BuildScript>(),
                      describe<Entrypoint>(),    describe<EnvVar>(),     describe<DependencySet>(),
                      describe<DeclaredDep>(),   describe<ManifestRef>(), describe<SourceRef>(),
                      describe<PythonInfo>(),    describe<NodeInfo>(),   describe<VersionPin>(),
                      describe<Diagnostic>(),    describe<Evidence>(),   describe<Span>()};
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    for (const ClosedSet& set : closed_sets()) {
        values[set.alias] = {{"fields", set.fields}, {"values", set.values}};
    }
    out["values"] = values;
    std::cout << out.dump(2) << "\n";
}
