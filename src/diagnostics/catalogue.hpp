// The closed catalogue of diagnostic codes: one constexpr table indexed by
// the Code enum, each entry with its code text, fixed severity and message
// template ("{}" marks where an argument goes). A compile-time check holds
// entry i to code i, so a new code is one enum value and one table row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorvan::diagnostics {

// The underlying values run from 0 in declaration order and serve directly as row indexes into
// kCatalogue, so a new code must sit where its text sorts, with its row at the same position.
enum class Code : std::uint8_t {
    ZR100,
    ZR101,
    ZR102,
    ZR103,
    ZR104,
    ZR111,
    ZR112,
    ZR113,
    ZR114,
    ZR200,
    ZR201,
    ZR202,
    ZR203,
    ZR300,
    ZR301,
    ZR306,
    ZR307,
    ZR308,
    ZR400,
    ZR401,
    ZR402,
    ZR500,
    ZR501,
    ZR502,
    ZR503,
    ZR504,
    ZR505,
    ZR700,
    ZR800,
    ZR801,
    ZR802,
};

// The underlying values 0 to 2 index kSeverityNames, so this order and that array's order must
// match.
enum class Severity : std::uint8_t { Info, Warning, Error };

// The severities as results spell them, indexed by Severity.
inline constexpr std::array<std::string_view, 3> kSeverityNames = {"info", "warning", "error"};

struct CodeEntry {
    Code code;
    std::string_view name;
    Severity severity;
    // Arguments fill the placeholders left to right; ZR111 takes two arguments, ZR113 three, and
    // ZR100 none.
    std::string_view message;  // "{}" is replaced by the next argument, as plain text
};

// Row order is checked at compile time below; a row out of enum order or out of text order fails
// the build.
inline constexpr CodeEntry kCatalogue[] = {
    {Code::ZR100, "ZR100", Severity::Info, "no recognizable application manifest found in scan root"},
    {Code::ZR101, "ZR101", Severity::Warning, "multiple primary technologies detected in one application: {}"},
    {Code::ZR102, "ZR102", Severity::Info, "project manifests found, but no supported application was detected"},
    {Code::ZR103, "ZR103", Severity::Error, "{} dependency declared but no app object found"},
    {Code::ZR104, "ZR104", Severity::Info, "APIRouter usage found but no FastAPI app (router-only)"},
    {Code::ZR111, "ZR111", Severity::Info,
     "entrypoint {} is resolvable statically but not discoverable by runtime conventions; "
     "suggest adding `[tool.fastapi] entrypoint = \"{}\"` to pyproject.toml"},
    {Code::ZR112, "ZR112", Severity::Warning,
     "factory-only entrypoint `{}`: convention-based runners (fastapi run) call instances, not factories"},
    {Code::ZR113, "ZR113", Severity::Warning, "start command `{}` in {} names no app object: {}"},
    {Code::ZR114, "ZR114", Severity::Warning, "entrypoint option `{}` was not applied: {}"},
    {Code::ZR200, "ZR200", Severity::Error, "Python syntax error: {}"},
    {Code::ZR201, "ZR201", Severity::Error, "pyproject.toml is not valid TOML: {}"},
    {Code::ZR202, "ZR202", Severity::Warning, "pyproject.toml has no [project] table (and is not a workspace root)"},
    {Code::ZR203, "ZR203", Severity::Warning, "Node manifest or workspace metadata could not be parsed: {}"},
    {Code::ZR300, "ZR300", Severity::Warning,
     "both pyproject.toml and requirements.txt declare dependencies at the same root"},
    {Code::ZR301, "ZR301", Severity::Warning, "{} is declared only in `{}`, which is not on the evident install path"},
    {Code::ZR306, "ZR306", Severity::Info, "non-uv package manager detected ({})"},
    {Code::ZR307, "ZR307", Severity::Error,
     "no installable dependency source for this application: {} is declared only in sources "
     "standard installers do not read"},
    {Code::ZR308, "ZR308", Severity::Warning, "Node package manager is ambiguous: {}"},
    {Code::ZR400, "ZR400", Severity::Error, "workspace member `{}` is missing a pyproject.toml"},
    {Code::ZR401, "ZR401", Severity::Error, "nested workspace: member declares its own [tool.uv.workspace]"},
    {Code::ZR402, "ZR402", Severity::Warning, "workspace members glob `{}` matched nothing"},
    {Code::ZR500, "ZR500", Severity::Error, "application_dir `{}` does not exist"},
    {Code::ZR501, "ZR501", Severity::Error, "application_dir `{}` escapes the scan root"},
    {Code::ZR502, "ZR502", Severity::Error, "application_dir `{}` is not a detected application"},
    {Code::ZR503, "ZR503", Severity::Error, "entrypoint module `{}` not found under any computed import root"},
    {Code::ZR504, "ZR504", Severity::Error, "entrypoint attribute in `{}` not found at module level"},
    {Code::ZR505, "ZR505", Severity::Warning, "entrypoint attribute `{}` exists but does not look like an app object"},
    {Code::ZR700, "ZR700", Severity::Warning,
     "contradictory Python version pins: {} pins {} but requires-python is {}"},
    {Code::ZR800, "ZR800", Severity::Error, "scan root is unavailable: {}"},
    {Code::ZR801, "ZR801", Severity::Warning, "filesystem entry was omitted: {}"},
    {Code::ZR802, "ZR802", Severity::Warning, "scan budget exceeded (max_files={}); result is partial"},
};

// Derived from the table, not from the enum, which lets the static_asserts below compare the two.
inline constexpr std::size_t kCodeCount = std::size(kCatalogue);

namespace catalogue_detail {

// Accepts exactly "ZR" followed by three digits: "ZR1000" fails on length and "ZRx00" on the digit
// check.
constexpr bool is_code_text(std::string_view name) {
    if (name.size() != 5 || !name.starts_with("ZR")) return false;
    for (const char c : name.substr(2)) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Entry i holds code i; code texts are well formed and strictly ascending.
constexpr bool catalogue_is_indexed_by_code() {
    for (std::size_t i = 0; i < kCodeCount; ++i) {
        if (static_cast<std::size_t>(kCatalogue[i].code) != i) return false;
        if (!is_code_text(kCatalogue[i].name)) return false;
        if (i > 0 && !(kCatalogue[i - 1].name < kCatalogue[i].name)) return false;
    }
    return true;
}

}  // namespace catalogue_detail

// A failure here stops compilation, so a misordered or malformed row can never reach a result.
static_assert(catalogue_detail::catalogue_is_indexed_by_code(), "kCatalogue entry i must hold Code i");
// A code inserted before ZR802 without a row pushes ZR802's value to the table size, which fails
// here.
static_assert(static_cast<std::size_t>(Code::ZR802) + 1 == kCodeCount, "every Code needs a kCatalogue row");

// The index is the enum's underlying value, unchecked at run time; the assertions above keep it
// inside the table for codes up to ZR802.
constexpr const CodeEntry& entry(Code code) { return kCatalogue[static_cast<std::size_t>(code)]; }
constexpr std::string_view code_name(Code code) { return entry(code).name; }
// Severity::Warning has value 1 and so maps to "warning".
constexpr std::string_view severity_name(Severity severity) {
    return kSeverityNames[static_cast<std::size_t>(severity)];
}

}  // namespace zorvan::diagnostics
