/*
 * Binds fast-call arguments to a Signature and turns each bound argument into a native value.
 * bind_arguments clears every slot, copies the positional arguments, matches each keyword name
 * against the parameter names, then reports all missing required parameters in one message. Each
 * converter or validator fills an out-parameter and returns false with an exception pending; an
 * absent (null) argument and None both map to an empty optional, an empty list or, for ecosystems,
 * both flags set.
 */
#include "py/args_py.hpp"

#include <string_view>

namespace zorvan::py {

bool bind_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames,
                    PyObject** values) {
    // PyVectorcall_NARGS strips the offset flag bit from nargsf, leaving the real positional
    // count.
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    // Slots start null so that "not given" can be told apart both by the duplicate check and by
    // the missing check below.
    for (int i = 0; i < sig.param_count; ++i) values[i] = nullptr;
    // Checked before copying, so at most positional_count slots receive positional arguments.
    if (nargs > sig.positional_count) {
        PyErr_Format(PyExc_TypeError, "%s() takes %d positional arguments but %zd %s given", sig.function,
                     sig.positional_count, nargs, nargs == 1 ? "was" : "were");
        return false;
    }
    // In the vectorcall layout the keyword values follow the positional ones, which is why keyword
    // k is read from args[nargs + k].
    for (Py_ssize_t i = 0; i < nargs; ++i) values[i] = args[i];
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        int found = -1;
        // A linear scan over the names. A keyword that names a slot already filled by position is
        // refused below, e.g. f("a", root="b") for params (root, ...) gives "multiple values for
        // argument 'root'".
        for (int i = 0; i < sig.param_count; ++i) {
            if (PyUnicode_CompareWithASCIIString(key, sig.params[i]) == 0) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", sig.function, key);
            return false;
        }
        if (values[found]) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%U'", sig.function, key);
            return false;
        }
        values[found] = args[nargs + k];
    }
    // Missing required arguments are listed together, as the interpreter does.
    std::string names;
    int missing = 0;
    // Only the leading required_count parameters must be present; any later slot may stay null.
    for (int i = 0; i < sig.required_count; ++i) {
        if (values[i]) continue;
        ++missing;
        if (!names.empty()) names += ", ";
        names += '\'';
        names += sig.params[i];
        names += '\'';
    }
    if (missing) {
        if (missing > 1) {
            // 'a', 'b' and 'c'
            const auto last = names.rfind(", ");
            // Only the last separator is replaced: "'a', 'b'" becomes "'a' and 'b'", and "'a',
            // 'b', 'c'" becomes "'a', 'b', and 'c'".
            names.replace(last, 2, missing == 2 ? " and " : ", and ");
        }
        // One word covers the whole message. With required_count 2 and positional_count 1 it says
        // "keyword", even when the missing parameter could have been passed by position.
        const bool positional = sig.required_count <= sig.positional_count;
        PyErr_Format(PyExc_TypeError, "%s() missing %d required %s argument%s: %s", sig.function, missing,
                     positional ? "positional" : "keyword", missing == 1 ? "" : "s", names.c_str());
        return false;
    }
    return true;
}

// The pending exception is taken out, add_note is called on it, and the same exception is then put
// back. A failure of add_note is cleared, so the original error is never replaced by one from the
// note itself. The "N" format hands over the new string reference.
void add_processing_note(const char* name) {
    PyObject* exc = PyErr_GetRaisedException();
    if (!exc) return;
    PyObject* result = PyObject_CallMethod(exc, "add_note", "(N)", PyUnicode_FromFormat("while processing '%s'", name));
    if (result) {
        Py_DECREF(result);
    } else {
        PyErr_Clear();
    }
    PyErr_SetRaisedException(exc);
}

// The explicit size keeps embedded NUL characters. A str holding a lone surrogate has no UTF-8
// form and fails here with an exception.
bool utf8_of(PyObject* str, std::string& out) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(str, &size);
    if (!data) return false;
    out.assign(data, static_cast<std::size_t>(size));
    return true;
}

// PyOS_FSPath accepts str and os.PathLike objects. A path that comes back as bytes is refused with
// a TypeError, and the new reference is released on every branch.
bool convert_root(PyObject* obj, std::string& out) {
    PyObject* path = PyOS_FSPath(obj);
    if (!path) return false;
    bool ok = false;
    if (PyUnicode_Check(path)) {
        ok = utf8_of(path, out);
    } else {
        PyErr_Format(PyExc_TypeError, "expected str or os.PathLike object returning str, not %.200s",
                     Py_TYPE(path)->tp_name);
    }
    Py_DECREF(path);
    return ok;
}

bool convert_optional_str(PyObject* obj, std::optional<std::string>& out) {
    if (!obj || obj == Py_None) {
        out.reset();
        return true;
    }
    if (!PyUnicode_Check(obj)) {
        PyErr_Format(PyExc_TypeError, "expected str or None, not %.200s", Py_TYPE(obj)->tp_name);
        return false;
    }
    std::string s;
    if (!utf8_of(obj, s)) return false;
    out = std::move(s);
    return true;
}

// PyNumber_Index accepts int and objects with __index__, bool included, and refuses float. A
// negative value or one above 2^64-1 raises OverflowError. Because -1 also encodes 2^64-1,
// PyErr_Occurred decides whether an error happened.
bool convert_u64(PyObject* obj, std::uint64_t& out) {
    PyObject* index = PyNumber_Index(obj);
    if (!index) return false;
    const unsigned long long value = PyLong_AsUnsignedLongLong(index);
    Py_DECREF(index);
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
    out = value;
    return true;
}

bool convert_optional_u64(PyObject* obj, std::optional<std::uint64_t>& out) {
    if (!obj || obj == Py_None) {
        out.reset();
        return true;
    }
    std::uint64_t value = 0;
    if (!convert_u64(obj, value)) return false;
    out = value;
    return true;
}

// Identity with the two singletons, so 1, 0 and other truthy objects are refused.
bool convert_exact_bool(PyObject* obj, bool& out) {
    if (obj == Py_True || obj == Py_False) {
        out = obj == Py_True;
        return true;
    }
    PyErr_Format(PyExc_TypeError, "expected bool (True or False), not %.200s", Py_TYPE(obj)->tp_name);
    return false;
}

// A str is refused although it is a sequence, since iterating it would yield its characters. On
// failure out keeps the strings read so far.
bool convert_str_sequence(PyObject* obj, std::vector<std::string>& out) {
    out.clear();
    if (!obj || obj == Py_None) return true;
    if (PyUnicode_Check(obj)) {
        PyErr_SetString(PyExc_TypeError, "expected a sequence of strings, not a string");
        return false;
    }
    if (!PySequence_Check(obj)) {
        PyErr_Format(PyExc_TypeError, "expected a sequence of strings, not %.200s", Py_TYPE(obj)->tp_name);
        return false;
    }
    PyObject* iter = PyObject_GetIter(obj);
    if (!iter) return false;
    bool ok = true;
    // PyIter_Next returns null both at the end and on error. The final PyErr_Occurred tells the
    // two apart.
    while (PyObject* item = PyIter_Next(iter)) {
        std::string s;
        if (!PyUnicode_Check(item)) {
            PyErr_Format(PyExc_TypeError, "expected a sequence of strings, found %.200s", Py_TYPE(item)->tp_name);
            ok = false;
        } else {
            ok = utf8_of(item, s);
        }
        Py_DECREF(item);
        if (!ok) break;
        out.push_back(std::move(s));
    }
    Py_DECREF(iter);
    return ok && !PyErr_Occurred();
}

bool validate_max_depth(PyObject* obj, std::optional<std::uint64_t>& out) {
    out.reset();
    if (!obj || obj == Py_None) return true;
    std::uint64_t value = 0;
    // bool is excluded first because PyNumber_Index would accept True as 1. Any failure, such as
    // OverflowError for -1, is replaced by a single ValueError.
    if (!PyBool_Check(obj) && convert_u64(obj, value)) {
        out = value;
        return true;
    }
    PyErr_Clear();
    PyErr_SetString(PyExc_ValueError, "max_depth must be a non-negative integer or None");
    return false;
}

// Duplicate names are accepted, while an empty iterable fails after the loop with a ValueError.
bool validate_ecosystems(PyObject* obj, bool& python, bool& node) {
    if (!obj || obj == Py_None) {
        python = node = true;
        return true;
    }
    if (PyUnicode_Check(obj)) {
        PyErr_SetString(PyExc_TypeError, "ecosystems must be an iterable of ecosystem names, not a string");
        return false;
    }
    PyObject* iter = PyObject_GetIter(obj);
    if (!iter) {
        PyErr_Clear();
        PyErr_SetString(PyExc_TypeError, "ecosystems must be an iterable of ecosystem names");
        return false;
    }
    python = node = false;
    bool any = false;
    bool ok = true;
    while (PyObject* item = PyIter_Next(iter)) {
        // Compared as text: a string that has no UTF-8 form (a lone
        // surrogate) is just another unknown name.
        if (!PyUnicode_Check(item)) {
            PyErr_SetString(PyExc_TypeError, "ecosystems must contain only strings");
            ok = false;
        } else if (PyUnicode_CompareWithASCIIString(item, "python") == 0) {
            python = any = true;
        } else if (PyUnicode_CompareWithASCIIString(item, "node") == 0) {
            node = any = true;
        } else {
            PyErr_Format(PyExc_ValueError, "unknown ecosystem '%U'; expected 'python' or 'node'", item);
            ok = false;
        }
        Py_DECREF(item);
        if (!ok) break;
    }
    Py_DECREF(iter);
    // PyErr_Occurred also catches an error raised by the iterator itself.
    if (!ok || PyErr_Occurred()) return false;
    if (!any) {
        PyErr_SetString(PyExc_ValueError, "ecosystems must contain at least one of: 'python', 'node'");
        return false;
    }
    return true;
}

}  // namespace zorvan::py
