// One field table per result record: the class name and, in declaration
// order, each field's name and member pointer. The interpreter classes'
// getters and the canonical JSON writer are both generated from these
// tables, so a new field is one line here (plus the member itself), and the
// attribute order and the JSON key order cannot drift apart.
//
// A compile-time check below holds every table to its record: as many
// entries as the record has members.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "model/records.hpp"

namespace zorvan {

// Pairs a key and attribute name with a pointer to the member it reads. The Record and Type
// aliases let generic code recover the owning record and the member type from an entry alone. The
// writer reads a value as record.*member, so an entry needs no knowledge of the record's layout.
template <typename R, typename T>
struct Field {
    using Record = R;
    using Type = T;
    // Points at a string literal in every table here, so it has static storage and is never freed.
    const char* name;
    T R::* member;
};

// Deduces R and T from the member pointer. An entry written as Field{"start_line",
// &Span::start_line} becomes Field<Span, std::uint32_t> without spelling the types, and the
// literal decays to const char*.
template <typename R, typename T>
Field(const char*, T R::*) -> Field<R, T>;

// RecordInfo<R>::name is the class name, RecordInfo<R>::fields the table.
template <typename R>
struct RecordInfo;

// Holds only for types with a RecordInfo specialisation. The primary template is declared but
// never defined, so for any other type the concept is not satisfied. The writer's record overload
// is constrained on this, which keeps strings, vectors and optionals out of it.
template <typename R>
concept ResultRecord = requires {
    { RecordInfo<R>::name } -> std::convertible_to<const char*>;
    RecordInfo<R>::fields;
};

template <>
struct RecordInfo<Span> {
    static constexpr const char* name = "Span";
    // A tuple rather than an array because each entry has its own Field<R, T> type. Its tuple size
    // is the field count that the compile-time check compares against.
    static constexpr auto fields = std::make_tuple(Field{"start_line", &Span::start_line},  //
                                                   Field{"start_col", &Span::start_col},    //
                                                   Field{"end_line", &Span::end_line},      //
                                                   Field{"end_col", &Span::end_col});
};

template <>
struct RecordInfo<SourceRef> {
    static constexpr const char* name = "SourceRef";
    // The span entry's type is Field<SourceRef, std::optional<Span>>, so the writer prints either
    // a nested Span object or null.
    static constexpr auto fields = std::make_tuple(Field{"path", &SourceRef::path},  //
                                                   Field{"span", &SourceRef::span});
};

template <>
struct RecordInfo<Diagnostic> {
    static constexpr const char* name = "Diagnostic";
    static constexpr auto fields = std::make_tuple(Field{"code", &Diagnostic::code},          //
                                                   Field{"severity", &Diagnostic::severity},  //
                                                   Field{"message", &Diagnostic::message},    //
                                                   Field{"path", &Diagnostic::path},          //
                                                   Field{"span", &Diagnostic::span});
};

template <>
struct RecordInfo<Evidence> {
    static constexpr const char* name = "Evidence";
    static constexpr auto fields = std::make_tuple(Field{"kind", &Evidence::kind},  //
                                                   Field{"path", &Evidence::path},  //
                                                   Field{"span", &Evidence::span},  //
                                                   Field{"detail", &Evidence::detail});
};

template <>
struct RecordInfo<Entrypoint> {
    static constexpr const char* name = "Entrypoint";
    static constexpr auto fields = std::make_tuple(Field{"kind", &Entrypoint::kind},                //
                                                   Field{"module", &Entrypoint::module},            //
                                                   Field{"attribute", &Entrypoint::attribute},      //
                                                   Field{"is_factory", &Entrypoint::is_factory},    //
                                                   Field{"import_root", &Entrypoint::import_root},  //
                                                   Field{"source", &Entrypoint::source},            //
                                                   Field{"as_string", &Entrypoint::as_string});
};

template <>
struct RecordInfo<EnvVar> {
    static constexpr const char* name = "EnvVar";
    // Eleven entries, matching the eleven data members of EnvVar. A member added to the struct
    // without a line here makes the static_assert at the end of this file fail.
    static constexpr auto fields = std::make_tuple(Field{"names", &EnvVar::names},                              //
                                                   Field{"required", &EnvVar::required},                        //
                                                   Field{"case_sensitive", &EnvVar::case_sensitive},            //
                                                   Field{"value_kind", &EnvVar::value_kind},                    //
                                                   Field{"has_default", &EnvVar::has_default},                  //
                                                   Field{"default_is_computed", &EnvVar::default_is_computed},  //
                                                   Field{"source", &EnvVar::source},                            //
                                                   Field{"origin_path", &EnvVar::origin_path},                  //
                                                   Field{"origin_span", &EnvVar::origin_span},                  //
                                                   Field{"origin_symbol", &EnvVar::origin_symbol},              //
                                                   Field{"confidence", &EnvVar::confidence});
};

template <>
struct RecordInfo<DeclaredDep> {
    static constexpr const char* name = "DeclaredDep";
    static constexpr auto fields = std::make_tuple(Field{"name", &DeclaredDep::name},            //
                                                   Field{"raw", &DeclaredDep::raw},              //
                                                   Field{"specifier", &DeclaredDep::specifier},  //
                                                   Field{"extras", &DeclaredDep::extras},        //
                                                   Field{"markers", &DeclaredDep::markers},      //
                                                   Field{"group", &DeclaredDep::group},          //
                                                   Field{"source", &DeclaredDep::source});
};

template <>
struct RecordInfo<ManifestRef> {
    static constexpr const char* name = "ManifestRef";
    static constexpr auto fields = std::make_tuple(Field{"path", &ManifestRef::path},  //
                                                   Field{"kind", &ManifestRef::kind});
};

template <>
struct RecordInfo<DependencySet> {
    static constexpr const char* name = "DependencySet";
    static constexpr auto fields =
        std::make_tuple(Field{"ecosystem", &DependencySet::ecosystem},                              //
                        Field{"package_manager", &DependencySet::package_manager},                  //
                        Field{"package_manager_version", &DependencySet::package_manager_version},  //
                        Field{"manifests", &DependencySet::manifests},                              //
                        Field{"declared", &DependencySet::declared});
};

template <>
struct RecordInfo<Technology> {
    static constexpr const char* name = "Technology";
    static constexpr auto fields = std::make_tuple(Field{"name", &Technology::name},              //
                                                   Field{"kind", &Technology::kind},              //
                                                   Field{"role", &Technology::role},              //
                                                   Field{"confidence", &Technology::confidence},  //
                                                   Field{"evidence", &Technology::evidence});
};

template <>
struct RecordInfo<BuildScript> {
    static constexpr const char* name = "BuildScript";
    static constexpr auto fields =
        std::make_tuple(Field{"name", &BuildScript::name},                                        //
                        Field{"command", &BuildScript::command},                                  //
                        Field{"package_manager", &BuildScript::package_manager},                  //
                        Field{"package_manager_version", &BuildScript::package_manager_version},  //
                        Field{"argv", &BuildScript::argv},                                        //
                        Field{"source", &BuildScript::source});
};

template <>
struct RecordInfo<VersionPin> {
    static constexpr const char* name = "VersionPin";
    static constexpr auto fields = std::make_tuple(Field{"source", &VersionPin::source},  //
                                                   Field{"value", &VersionPin::value});
};

template <>
struct RecordInfo<PythonInfo> {
    static constexpr const char* name = "PythonInfo";
    static constexpr auto fields = std::make_tuple(Field{"requires_python", &PythonInfo::requires_python},  //
                                                   Field{"version_pins", &PythonInfo::version_pins});
};

template <>
struct RecordInfo<NodeInfo> {
    static constexpr const char* name = "NodeInfo";
    static constexpr auto fields = std::make_tuple(Field{"requires_node", &NodeInfo::requires_node},  //
                                                   Field{"version_pins", &NodeInfo::version_pins});
};

template <>
struct RecordInfo<Application> {
    static constexpr const char* name = "Application";
    // Vector members such as technologies become JSON arrays of objects. The optional members
    // entrypoint, python and node become either an object or null.
    static constexpr auto fields = std::make_tuple(Field{"application_dir", &Application::application_dir},  //
                                                   Field{"name", &Application::name},                        //
                                                   Field{"technologies", &Application::technologies},        //
                                                   Field{"entrypoint", &Application::entrypoint},            //
                                                   Field{"dependencies", &Application::dependencies},        //
                                                   Field{"build_scripts", &Application::build_scripts},      //
                                                   Field{"env_vars", &Application::env_vars},                //
                                                   Field{"python", &Application::python},                    //
                                                   Field{"node", &Application::node},                        //
                                                   Field{"evidence", &Application::evidence},                //
                                                   Field{"diagnostics", &Application::diagnostics});
};

template <>
struct RecordInfo<Workspace> {
    static constexpr const char* name = "Workspace";
    static constexpr auto fields = std::make_tuple(Field{"kind", &Workspace::kind},                  //
                                                   Field{"path", &Workspace::path},                  //
                                                   Field{"virtual_root", &Workspace::virtual_root},  //
                                                   Field{"members", &Workspace::members});
};

template <>
struct RecordInfo<FileRequest> {
    static constexpr const char* name = "FileRequest";
    static constexpr auto fields = std::make_tuple(Field{"path", &FileRequest::path},      //
                                                   Field{"reason", &FileRequest::reason},  //
                                                   Field{"priority", &FileRequest::priority});
};

template <>
struct RecordInfo<ScanResult> {
    static constexpr const char* name = "ScanResult";
    // The root of every output. Because schema_version comes first, each canonical document begins
    // with {"schema_version": followed by the number.
    static constexpr auto fields = std::make_tuple(Field{"schema_version", &ScanResult::schema_version},  //
                                                   Field{"root", &ScanResult::root},                      //
                                                   Field{"upload_root", &ScanResult::upload_root},        //
                                                   Field{"scan_origin", &ScanResult::scan_origin},        //
                                                   Field{"status", &ScanResult::status},                  //
                                                   Field{"completeness", &ScanResult::completeness},      //
                                                   Field{"file_requests", &ScanResult::file_requests},    //
                                                   Field{"workspace", &ScanResult::workspace},            //
                                                   Field{"applications", &ScanResult::applications},      //
                                                   Field{"diagnostics", &ScanResult::diagnostics});
};

// An empty tag type that carries a pack of records. Passing ResultRecords{} by value lets a
// function template deduce the pack, as for_each_record, record_index and every_table_is_complete
// do.
template <typename... R>
struct RecordList {
    static constexpr std::size_t size = sizeof...(R);
};

// Every result record, in the order the module adds the classes.
using ResultRecords = RecordList<FileRequest, ScanResult, Workspace, Application, Technology, BuildScript, Entrypoint,
                                 EnvVar, DependencySet, DeclaredDep, ManifestRef, SourceRef, PythonInfo, NodeInfo,
                                 VersionPin, Diagnostic, Evidence, Span>;

// The number of entries in R's table, for example 4 for Span and 10 for ScanResult. decltype of
// the static constexpr member is a const tuple, so const is removed before tuple_size_v.
template <ResultRecord R>
inline constexpr std::size_t kFieldCount = std::tuple_size_v<std::remove_const_t<decltype(RecordInfo<R>::fields)>>;

// Calls f(field) for each entry of R's table, in order.
template <ResultRecord R, typename F>
constexpr void for_each_field(F&& f) {
    // std::apply spreads the tuple into a pack, and the comma fold calls f on each entry strictly
    // left to right. That sequencing is what makes the JSON key order equal to the table order.
    std::apply([&](const auto&... field) { (f(field), ...); }, RecordInfo<R>::fields);
}

// Calls f.template operator()<R>() for each record of the list, in order.
template <typename... R, typename F>
constexpr void for_each_record(RecordList<R...>, F&& f) {
    (f.template operator()<R>(), ...);
}

// The position of R in ResultRecords.
template <typename R, typename... Rs>
constexpr std::size_t record_index(RecordList<Rs...>) {
    // Counts the records passed over before a match.
    std::size_t i = 0;
    // The || fold stops at the first match. Each non-matching type bumps i through the comma
    // expression and yields false. For Workspace, FileRequest and ScanResult fail and i becomes 2,
    // then Workspace matches, so the result is 2.
    const bool found = ((std::is_same_v<R, Rs> ? true : (++i, false)) || ...);
    // A type absent from the list gets sizeof...(Rs), one past the last index, which is 18 for
    // ResultRecords.
    return found ? i : sizeof...(Rs);
}

namespace fields_detail {

// Converts to anything: counts how many initialisers an aggregate takes.
struct AnyValue {
    // Declared but never defined. It only appears inside the requires expression, an unevaluated
    // context, so no definition is needed. Converting to any T lets it stand in for a member of
    // any type.
    template <typename T>
    operator T() const;
};

// Finds how many members aggregate R has by trying brace initialisation with one more AnyValue at
// each step until it no longer compiles. For Span, R{} through R{x, x, x, x} work and five fail,
// so the result is 4.
template <typename R, typename... A>
constexpr std::size_t member_count(A... a) {
    if constexpr (requires { R{a..., AnyValue{}}; }) {
        return member_count<R>(a..., AnyValue{});
    } else {
        // Reached with the longest list that still initialises R, so its length is the member
        // count.
        return sizeof...(A);
    }
}

template <typename... R>
constexpr bool every_table_is_complete(RecordList<R...>) {
    // An && fold over all records, so a mismatch in any single table makes the whole check false.
    return ((member_count<R>() == kFieldCount<R>) && ...);
}

}  // namespace fields_detail

// Each table names as many fields as its record has members. (That they come
// in declaration order is checked by a unit test: member offsets are not
// comparable in a constant expression.)
static_assert(fields_detail::every_table_is_complete(ResultRecords{}));

}  // namespace zorvan
