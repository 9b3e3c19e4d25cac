// Argument binding and conversion for the entry functions: a fast-call
// binder with the interpreter's binding messages, and one converter per
// argument kind. Every function returns false (or -1) with an exception set
// on failure.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvan::py {

struct Signature {
    const char* function;       // "scan"
    const char* const* params;  // every parameter name, in order
    int param_count;
    int positional_count;  // leading parameters that may be given by position
    int required_count;    // leading parameters that must be given
};

// Binds fast-call arguments to the signature. values[i] receives a borrowed
// reference to the argument of params[i], or nullptr when it was not given.
bool bind_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames,
                    PyObject** values);

// Attaches the note "while processing '{name}'" to the pending exception.
void add_processing_note(const char* name);

// UTF-8 text of a str (subclasses included).
bool utf8_of(PyObject* str, std::string& out);

bool convert_root(PyObject* obj, std::string& out);
bool convert_optional_str(PyObject* obj, std::optional<std::string>& out);
bool convert_optional_u64(PyObject* obj, std::optional<std::uint64_t>& out);
bool convert_u64(PyObject* obj, std::uint64_t& out);
bool convert_exact_bool(PyObject* obj, bool& out);
bool convert_str_sequence(PyObject* obj, std::vector<std::string>& out);
bool validate_max_depth(PyObject* obj, std::optional<std::uint64_t>& out);
bool validate_ecosystems(PyObject* obj, bool& python, bool& node);

}  // namespace zorvan::py
