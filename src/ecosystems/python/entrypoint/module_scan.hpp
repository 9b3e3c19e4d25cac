// Static summary of one Python module for FastAPI entrypoint discovery:
// which module-level names are bound to a FastAPI application instance,
// which module-level functions build one, which from-imports might re-export
// one, which names exist at module level, whether APIRouter is used, and the
// module's first syntax errors. Nothing is executed; FastAPI and APIRouter
// are recognised by name, through "from fastapi import ..." or an alias of
// "import fastapi".
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.hpp"

namespace zorvan::python {

// One name of a top-level "from M import a as b" of level 0 or 1.
struct FromImportRecord {
    std::string bound_name;     // the "as" name, else the imported name
    std::string module;         // text after "from" without leading dots; empty for "from . import x"
    std::string imported_name;  // the name after "import"
    std::uint32_t level = 0;    // number of leading dots (0 or 1)
    bool operator==(const FromImportRecord&) const = default;
};

// A module-level "target = callee(...)" whose callee is a plain name that is
// neither FastAPI nor a factory function of the module itself (it may be a
// factory imported from another module).
struct AssignedCall {
    std::string target;
    std::string callee;
    bool operator==(const AssignedCall&) const = default;
};

struct ModuleSyntaxError {
    std::string message;  // the parser's message, without location text
    Span span;            // 1-based lines, 1-based code point columns
    bool operator==(const ModuleSyntaxError&) const = default;
};

inline constexpr std::size_t kMaxReportedSyntaxErrors = 5;

struct ModuleSummary {
    std::vector<ModuleSyntaxError> syntax_errors;  // the first five, in the parser's order
    std::vector<std::string> instance_bindings;    // source order; a name bound twice occurs twice
    std::vector<std::string> factory_functions;    // source order
    std::vector<FromImportRecord> from_imports;    // source order
    std::vector<AssignedCall> assigned_calls;      // source order
    std::set<std::string, std::less<>> module_names;
    bool router_used = false;
    bool operator==(const ModuleSummary&) const = default;
};

// Summarises a module's UTF-8 source text. Never fails: unparsable text
// yields its errors and the summary of whatever the parser recovered.
ModuleSummary scan_module(std::string_view source);

}  // namespace zorvan::python
