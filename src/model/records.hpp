// The result records: plain value types that leave the analysis as one tree
// rooted in a ScanResult. Field order is binding: it is the attribute order of
// the interpreter classes and the key order of the canonical JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvan {

// Every record is an aggregate with no constructors or base classes. The member count check in
// fields.hpp relies on brace initialisation, and any member added here must also get an entry in
// its RecordInfo table or that static_assert fails.
struct Span {
    // Written as a bare JSON number. The type matters because, among integers, the writer has an
    // overload only for std::uint32_t.
    std::uint32_t start_line = 0;
    std::uint32_t start_col = 0;
    std::uint32_t end_line = 0;
    std::uint32_t end_col = 0;
    // Defaulted equality compares members in declaration order. The records that contain others,
    // including optionals and vectors of them, build on these comparisons, so ScanResult equality
    // compares the whole tree.
    bool operator==(const Span&) const = default;
};

struct SourceRef {
    std::string path;
    // An absent span is written as null rather than dropped, since canonical JSON keeps every key.
    std::optional<Span> span;
    bool operator==(const SourceRef&) const = default;
};

struct Diagnostic {
    std::string code;
    std::string severity;
    std::string message;
    std::optional<std::string> path;
    std::optional<Span> span;
    bool operator==(const Diagnostic&) const = default;
};

struct Evidence {
    std::string kind;
    std::string path;
    std::optional<Span> span;
    std::string detail;
    bool operator==(const Evidence&) const = default;
};

struct Entrypoint {
    // Defaults to "asgi", so a default-constructed Entrypoint serialises with that kind rather
    // than an empty string.
    std::string kind = "asgi";
    std::string module;
    std::string attribute;
    bool is_factory = false;
    std::string import_root;
    std::string source;
    std::string as_string;
    bool operator==(const Entrypoint&) const = default;
};

struct EnvVar {
    std::vector<std::string> names;
    bool required = false;
    bool case_sensitive = false;
    std::string value_kind;
    bool has_default = false;
    bool default_is_computed = false;
    std::string source;
    std::string origin_path;
    std::optional<Span> origin_span;
    std::string origin_symbol;
    std::string confidence;
    bool operator==(const EnvVar&) const = default;
};

struct DeclaredDep {
    std::string name;
    std::string raw;
    std::string specifier;
    std::vector<std::string> extras;
    std::optional<std::string> markers;
    std::string group;
    SourceRef source;
    bool operator==(const DeclaredDep&) const = default;
};

struct ManifestRef {
    std::string path;
    std::string kind;
    bool operator==(const ManifestRef&) const = default;
};

struct DependencySet {
    std::string ecosystem;
    std::optional<std::string> package_manager;
    std::optional<std::string> package_manager_version;
    std::vector<ManifestRef> manifests;
    std::vector<DeclaredDep> declared;
    bool operator==(const DependencySet&) const = default;
};

struct Technology {
    std::string name;
    std::string kind;
    std::string role;
    std::string confidence;
    std::vector<Evidence> evidence;
    bool operator==(const Technology&) const = default;
};

struct BuildScript {
    std::string name;
    std::string command;
    std::optional<std::string> package_manager;
    std::optional<std::string> package_manager_version;
    // Optional vector: null when absent and [] when present but empty, so the two cases stay
    // distinct in the JSON.
    std::optional<std::vector<std::string>> argv;
    SourceRef source;
    bool operator==(const BuildScript&) const = default;
};

struct VersionPin {
    std::string source;
    std::string value;
    bool operator==(const VersionPin&) const = default;
};

struct PythonInfo {
    std::optional<std::string> requires_python;
    std::vector<VersionPin> version_pins;
    bool operator==(const PythonInfo&) const = default;
};

struct NodeInfo {
    std::optional<std::string> requires_node;
    std::vector<VersionPin> version_pins;
    bool operator==(const NodeInfo&) const = default;
};

struct Application {
    std::string application_dir;
    std::optional<std::string> name;
    std::vector<Technology> technologies;
    std::optional<Entrypoint> entrypoint;
    std::vector<DependencySet> dependencies;
    std::vector<BuildScript> build_scripts;
    std::vector<EnvVar> env_vars;
    std::optional<PythonInfo> python;
    std::optional<NodeInfo> node;
    std::vector<Evidence> evidence;
    std::vector<Diagnostic> diagnostics;
    bool operator==(const Application&) const = default;
};

struct Workspace {
    std::string kind;
    // Defaults to ".", as upload_root and scan_origin do in ScanResult.
    std::string path = ".";
    bool virtual_root = false;
    std::vector<std::string> members;
    bool operator==(const Workspace&) const = default;
};

struct FileRequest {
    std::string path;
    std::string reason;
    // Serialised as a bare JSON number through the writer's std::uint32_t overload.
    std::uint32_t priority = 0;
    bool operator==(const FileRequest&) const = default;
};

// The default for ScanResult::schema_version, which is the first key written in every canonical
// document.
inline constexpr std::uint32_t kSchemaVersion = 3;

// The root of the tree that to_canonical_json takes. Its defaults describe a complete scan with no
// applications, requests or diagnostics: ScanResult{} serialises with status and completeness
// "complete", empty arrays and a null workspace.
struct ScanResult {
    std::uint32_t schema_version = kSchemaVersion;
    std::string root;
    std::string upload_root = ".";
    std::string scan_origin = ".";
    std::string status = "complete";
    std::string completeness = "complete";
    std::vector<FileRequest> file_requests;
    std::optional<Workspace> workspace;
    std::vector<Application> applications;
    std::vector<Diagnostic> diagnostics;
    bool operator==(const ScanResult&) const = default;
};

}  // namespace zorvan
