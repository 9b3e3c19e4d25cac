// Diagnostics built from the catalogue (diagnostics/catalogue.hpp): one
// constructor per code, each filling the code's fixed severity and message
// template. Callers never pass a severity. Arguments are inserted as plain
// text, unquoted and unescaped.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/catalogue.hpp"
#include "model/records.hpp"

namespace zorvan::diagnostics {

// The diagnostic of a code: its template filled with args in order, at path.
Diagnostic make(Code code, std::initializer_list<std::string_view> args,
                std::optional<std::string_view> path = std::nullopt);

// Whether the diagnostic carries this code.
bool has_code(const Diagnostic& diagnostic, Code code);

// Joins list arguments the way every template writes them: ", ".
std::string join_list(const std::vector<std::string>& items);

Diagnostic zr100();
Diagnostic zr101(const std::vector<std::string>& technologies, std::string_view app_dir);
Diagnostic zr102();
Diagnostic zr103(std::string_view framework, std::string_view app_dir);
Diagnostic zr104(std::string_view app_dir);
Diagnostic zr111(std::string_view entrypoint, std::string_view module_file);
Diagnostic zr112(std::string_view attribute, std::string_view module_file);
Diagnostic zr113(std::string_view command, std::string_view declaring_file, std::string_view reason);
Diagnostic zr114(std::string_view entrypoint, std::string_view reason);
Diagnostic zr200(std::string_view parser_message, std::string_view module_file, const Span& span);
Diagnostic zr201(std::string_view toml_message, std::string_view pyproject_path);
Diagnostic zr202(std::string_view pyproject_path);
Diagnostic zr203(std::string_view node_message, std::string_view path);
Diagnostic zr300(std::string_view app_dir);
Diagnostic zr301(std::string_view framework, std::string_view group, std::string_view app_dir);
Diagnostic zr306(std::string_view package_manager, std::string_view app_dir);
Diagnostic zr307(std::string_view framework, std::string_view app_dir);
Diagnostic zr308(const std::vector<std::string>& managers, std::string_view project_dir);
Diagnostic zr400(std::string_view member_dir);
Diagnostic zr401(std::string_view member_dir);
Diagnostic zr402(std::string_view glob);
Diagnostic zr500(std::string_view option_text);
Diagnostic zr501(std::string_view option_text);
Diagnostic zr502(std::string_view option_text);
Diagnostic zr503(std::string_view entrypoint);
Diagnostic zr504(std::string_view entrypoint);
Diagnostic zr505(std::string_view attribute, std::string_view module_file);
Diagnostic zr700(std::string_view pin_source, std::string_view pin_value, std::string_view requires_python,
                 std::string_view app_dir);
Diagnostic zr800(std::string_view problem_message, std::string_view path);
Diagnostic zr801(std::string_view problem_message, std::string_view path);
// ZR801 for an application's pyproject.toml whose text cannot be had.
Diagnostic zr801_pyproject_unreadable(std::uint64_t max_file_bytes, std::string_view pyproject_path);
Diagnostic zr802(std::uint64_t max_files);

// Sorts stably by (path, span start line, span start column, code, message),
// absent path and span counting as "" and 0, then drops every diagnostic
// equal to its predecessor in code, message, path and span start.
void order_diagnostics(std::vector<Diagnostic>& diagnostics);

}  // namespace zorvan::diagnostics
