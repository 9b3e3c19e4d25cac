#include "model/json.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zorvan {
namespace {

// One pass into a growing buffer. Each record writes its fields in
// declaration order through the field() helpers below.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void value(std::string_view s) {
        out_.push_back('"');
        std::size_t run = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            out_.append(s.data() + run, i - run);
            run = i + 1;
            switch (c) {
                case '"': out_.append("\\\""); break;
                case '\\': out_.append("\\\\"); break;
                case 0x08: out_.append("\\b"); break;
                case 0x09: out_.append("\\t"); break;
                case 0x0A: out_.append("\\n"); break;
                case 0x0C: out_.append("\\f"); break;
                case 0x0D: out_.append("\\r"); break;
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

    void value(const Span& r) {
        open();
        field("start_line", r.start_line);
        field("start_col", r.start_col);
        field("end_line", r.end_line);
        field("end_col", r.end_col);
        close();
    }
    void value(const SourceRef& r) {
        open();
        field("path", r.path);
        field("span", r.span);
        close();
    }
    void value(const Diagnostic& r) {
        open();
        field("code", r.code);
        field("severity", r.severity);
        field("message", r.message);
        field("path", r.path);
        field("span", r.span);
        close();
    }
    void value(const Evidence& r) {
        open();
        field("kind", r.kind);
        field("path", r.path);
        field("span", r.span);
        field("detail", r.detail);
        close();
    }
    void value(const Entrypoint& r) {
        open();
        field("kind", r.kind);
        field("module", r.module);
        field("attribute", r.attribute);
        field("is_factory", r.is_factory);
        field("import_root", r.import_root);
        field("source", r.source);
        field("as_string", r.as_string);
        close();
    }
    void value(const EnvVar& r) {
        open();
        field("names", r.names);
        field("required", r.required);
        field("case_sensitive", r.case_sensitive);
        field("value_kind", r.value_kind);
        field("has_default", r.has_default);
        field("default_is_computed", r.default_is_computed);
        field("source", r.source);
        field("origin_path", r.origin_path);
        field("origin_span", r.origin_span);
        field("origin_symbol", r.origin_symbol);
        field("confidence", r.confidence);
        close();
    }
    void value(const DeclaredDep& r) {
        open();
        field("name", r.name);
        field("raw", r.raw);
        field("specifier", r.specifier);
        field("extras", r.extras);
        field("markers", r.markers);
        field("group", r.group);
        field("source", r.source);
        close();
    }
    void value(const ManifestRef& r) {
        open();
        field("path", r.path);
        field("kind", r.kind);
        close();
    }
    void value(const DependencySet& r) {
        open();
        field("ecosystem", r.ecosystem);
        field("package_manager", r.package_manager);
        field("package_manager_version", r.package_manager_version);
        field("manifests", r.manifests);
        field("declared", r.declared);
        close();
    }
    void value(const Technology& r) {
        open();
        field("name", r.name);
        field("kind", r.kind);
        field("role", r.role);
        field("confidence", r.confidence);
        field("evidence", r.evidence);
        close();
    }
    void value(const BuildScript& r) {
        open();
        field("name", r.name);
        field("command", r.command);
        field("package_manager", r.package_manager);
        field("package_manager_version", r.package_manager_version);
        field("argv", r.argv);
        field("source", r.source);
        close();
    }
    void value(const VersionPin& r) {
        open();
        field("source", r.source);
        field("value", r.value);
        close();
    }
    void value(const PythonInfo& r) {
        open();
        field("requires_python", r.requires_python);
        field("version_pins", r.version_pins);
        close();
    }
    void value(const NodeInfo& r) {
        open();
        field("requires_node", r.requires_node);
        field("version_pins", r.version_pins);
        close();
    }
    void value(const Application& r) {
        open();
        field("application_dir", r.application_dir);
        field("name", r.name);
        field("technologies", r.technologies);
        field("entrypoint", r.entrypoint);
        field("dependencies", r.dependencies);
        field("build_scripts", r.build_scripts);
        field("env_vars", r.env_vars);
        field("python", r.python);
        field("node", r.node);
        field("evidence", r.evidence);
        field("diagnostics", r.diagnostics);
        close();
    }
    void value(const Workspace& r) {
        open();
        field("kind", r.kind);
        field("path", r.path);
        field("virtual_root", r.virtual_root);
        field("members", r.members);
        close();
    }
    void value(const FileRequest& r) {
        open();
        field("path", r.path);
        field("reason", r.reason);
        field("priority", r.priority);
        close();
    }
    void value(const ScanResult& r) {
        open();
        field("schema_version", r.schema_version);
        field("root", r.root);
        field("upload_root", r.upload_root);
        field("scan_origin", r.scan_origin);
        field("status", r.status);
        field("completeness", r.completeness);
        field("file_requests", r.file_requests);
        field("workspace", r.workspace);
        field("applications", r.applications);
        field("diagnostics", r.diagnostics);
        close();
    }

private:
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
