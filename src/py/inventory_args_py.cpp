#include "py/inventory_args_py.hpp"

#include <algorithm>

#include "py/args_py.hpp"

namespace zorvan::py {
namespace {

// The three keys of an entry, created once per call.
struct EntryKeys {
    PyObject* path = PyUnicode_InternFromString("path");
    PyObject* size = PyUnicode_InternFromString("size");
    PyObject* is_symlink = PyUnicode_InternFromString("is_symlink");
    ~EntryKeys() {
        Py_XDECREF(path);
        Py_XDECREF(size);
        Py_XDECREF(is_symlink);
    }
    bool ok() const { return path && size && is_symlink; }
};

// item[key] as a new reference. An exact dict is looked up directly: a
// missing key then sets `missing` instead of raising KeyError, whose cost
// would dominate an inventory of entries without "is_symlink".
PyObject* subscript(PyObject* item, PyObject* key, bool& missing) {
    missing = false;
    if (PyDict_CheckExact(item)) {
        PyObject* value = PyDict_GetItemWithError(item, key);
        if (value) {
            Py_INCREF(value);
            return value;
        }
        missing = !PyErr_Occurred();
        return nullptr;
    }
    return PyObject_GetItem(item, key);
}

// An entry's values as new references, nullptr for a missing key.
struct EntryValues {
    PyObject* path = nullptr;
    PyObject* size = nullptr;
    PyObject* is_symlink = nullptr;
    ~EntryValues() {
        Py_XDECREF(path);
        Py_XDECREF(size);
        Py_XDECREF(is_symlink);
    }
};

// The values of an exact dict whose every key is one of the three key
// objects themselves (as a dict written with literal keys holds them): one
// pass over its few items instead of three lookups, with the very answers
// the lookups would give, as no other key is there to compare. False, with
// nothing taken, for any other dict.
bool take_literal_keys(PyObject* item, const EntryKeys& keys, EntryValues& out) {
    if (!PyDict_CheckExact(item) || PyDict_GET_SIZE(item) > 3) return false;
    PyObject* found[3] = {nullptr, nullptr, nullptr};
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(item, &pos, &key, &value)) {
        if (key == keys.path) {
            found[0] = value;
        } else if (key == keys.size) {
            found[1] = value;
        } else if (key == keys.is_symlink) {
            found[2] = value;
        } else {
            return false;
        }
    }
    out.path = Py_XNewRef(found[0]);
    out.size = Py_XNewRef(found[1]);
    out.is_symlink = Py_XNewRef(found[2]);
    return true;
}

// Reads one entry: its path is added to `out` with its size and link flag.
bool read_entry(PyObject* item, Py_ssize_t index, const EntryKeys& keys, fileset::InventoryList& out) {
    EntryValues values;
    const bool literal = take_literal_keys(item, keys, values);
    // Otherwise each key is looked up in turn, after the value before it
    // was judged.
    bool missing = false;
    if (!literal) values.path = subscript(item, keys.path, missing);
    const char* path_data = nullptr;
    Py_ssize_t path_size = 0;
    if (values.path && PyUnicode_Check(values.path)) path_data = PyUnicode_AsUTF8AndSize(values.path, &path_size);
    if (!path_data) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "files[%zd].path must be a string", index);
        return false;
    }
    if (!literal) values.size = subscript(item, keys.size, missing);
    std::uint64_t size = 0;
    bool ok = values.size != nullptr;
    if (ok && values.size != Py_None) {
        ok = PyLong_Check(values.size) && !PyBool_Check(values.size);
        if (ok) {
            const unsigned long long v = PyLong_AsUnsignedLongLong(values.size);
            ok = !(v == static_cast<unsigned long long>(-1) && PyErr_Occurred());
            size = v;
        }
    }
    if (!ok) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "files[%zd].size must be a non-negative integer or None", index);
        return false;
    }
    if (!literal) values.is_symlink = subscript(item, keys.is_symlink, missing);
    if (!values.is_symlink) {
        // A missing key means no link; so does a lookup raising KeyError.
        if (!literal && !missing) {
            if (!PyErr_ExceptionMatches(PyExc_KeyError)) return false;
            PyErr_Clear();
        }
    } else if (!PyBool_Check(values.is_symlink)) {
        PyErr_Format(PyExc_TypeError, "files[%zd].is_symlink must be a bool", index);
        return false;
    }
    out.add(std::string_view(path_data, static_cast<std::size_t>(path_size)), size, values.is_symlink == Py_True);
    return true;
}

// Bytes, a bytearray or any other sequence of integers 0..255; a str is
// refused although it is a sequence.
bool read_bytes(PyObject* value, std::string& out) {
    if (PyBytes_Check(value)) {
        out.assign(PyBytes_AS_STRING(value), static_cast<std::size_t>(PyBytes_GET_SIZE(value)));
        return true;
    }
    if (PyByteArray_Check(value)) {
        out.assign(PyByteArray_AS_STRING(value), static_cast<std::size_t>(PyByteArray_GET_SIZE(value)));
        return true;
    }
    if (PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "expected bytes or None for a content, not str");
        return false;
    }
    if (!PySequence_Check(value)) {
        PyErr_Format(PyExc_TypeError, "expected bytes or None for a content, not %.200s", Py_TYPE(value)->tp_name);
        return false;
    }
    PyObject* iter = PyObject_GetIter(value);
    if (!iter) return false;
    out.clear();
    bool ok = true;
    while (PyObject* item = PyIter_Next(iter)) {
        long v = -1;
        if (PyLong_Check(item)) v = PyLong_AsLong(item);
        Py_DECREF(item);
        if (v < 0 || v > 255) {
            PyErr_Clear();
            PyErr_SetString(PyExc_TypeError, "content sequences must hold integers from 0 to 255");
            ok = false;
            break;
        }
        out.push_back(static_cast<char>(v));
    }
    Py_DECREF(iter);
    return ok && !PyErr_Occurred();
}

}  // namespace

bool read_inventory_entries(PyObject* files, fileset::InventoryList& out) {
    const EntryKeys keys;
    if (!keys.ok()) return false;
    PyObject* iter = PyObject_GetIter(files);
    if (!iter) return false;
    // The length is only a hint from the caller's object: room is made for
    // at most a modest number of entries up front.
    constexpr Py_ssize_t kMaxReserved = 1 << 16;
    if (PyList_CheckExact(files) || PyTuple_CheckExact(files)) {
        // The exact length, of objects the caller already holds.
        out.reserve(static_cast<std::size_t>(PySequence_Fast_GET_SIZE(files)));
    } else if (const Py_ssize_t hint = PyObject_LengthHint(files, 0); hint > 0) {
        out.reserve(static_cast<std::size_t>(std::min(hint, kMaxReserved)));
    } else if (hint < 0) {
        PyErr_Clear();
    }
    Py_ssize_t index = 0;
    bool ok = true;
    while (PyObject* item = PyIter_Next(iter)) {
        ok = read_entry(item, index++, keys, out);
        Py_DECREF(item);
        if (!ok) break;
    }
    Py_DECREF(iter);
    return ok && !PyErr_Occurred();
}

// Contents from this size on are viewed in place; a shorter one costs less
// to copy than its buffer costs to hold.
constexpr Py_ssize_t kViewedBytes = 4096;

bool read_inventory_contents(PyObject* contents, fileset::ContentMap& out, HeldBuffers& held) {
    PyObject* items = PyObject_CallMethod(contents, "items", nullptr);
    if (!items) return false;
    PyObject* iter = PyObject_GetIter(items);
    Py_DECREF(items);
    if (!iter) return false;
    bool ok = true;
    while (PyObject* pair = PyIter_Next(iter)) {
        std::string path;
        std::optional<fileset::Content> value;
        if (!PyTuple_Check(pair) || PyTuple_GET_SIZE(pair) != 2) {
            PyErr_Format(PyExc_TypeError, "contents items must be (path, bytes) pairs, not %.200s",
                         Py_TYPE(pair)->tp_name);
            ok = false;
        } else if (PyObject* key = PyTuple_GET_ITEM(pair, 0); !PyUnicode_Check(key)) {
            PyErr_Format(PyExc_TypeError, "contents keys must be strings, not %.200s", Py_TYPE(key)->tp_name);
            ok = false;
        } else if (!utf8_of(key, path)) {
            ok = false;
        } else if (PyObject* v = PyTuple_GET_ITEM(pair, 1);
                   PyBytes_CheckExact(v) && PyBytes_GET_SIZE(v) >= kViewedBytes) {
            std::string_view bytes;
            ok = held.hold(v, bytes);
            value = fileset::Content::borrowed(bytes);
        } else if (v != Py_None) {
            std::string bytes;
            ok = read_bytes(v, bytes);
            value = std::move(bytes);
        }
        Py_DECREF(pair);
        if (!ok) break;
        out.insert_or_assign(std::move(path), std::move(value));
    }
    Py_DECREF(iter);
    return ok && !PyErr_Occurred();
}

bool read_hints(PyObject* hints, fileset::Hints& out) {
    if (!hints || hints == Py_None) return true;
    if (!PyDict_Check(hints)) {
        PyErr_Format(PyExc_TypeError, "hints must be a dict, not %.200s", Py_TYPE(hints)->tp_name);
        return false;
    }
    // A snapshot of the pairs: reading a value may run code that changes the dict.
    PyObject* items = PyDict_Items(hints);
    if (!items) return false;
    bool ok = true;
    for (Py_ssize_t i = 0; ok && i < PyList_GET_SIZE(items); ++i) {
        PyObject* key = PyTuple_GET_ITEM(PyList_GET_ITEM(items, i), 0);
        PyObject* value = PyTuple_GET_ITEM(PyList_GET_ITEM(items, i), 1);
        std::string name;
        std::vector<std::string> values;
        if (!PyUnicode_Check(key)) {
            PyErr_Format(PyExc_TypeError, "hint names must be strings, not %.200s", Py_TYPE(key)->tp_name);
            ok = false;
        } else if (value == Py_None) {
            PyErr_SetString(PyExc_TypeError, "hint values must be sequences of strings, not None");
            ok = false;
        } else {
            ok = utf8_of(key, name) && convert_str_sequence(value, values);
        }
        if (ok) out.insert_or_assign(std::move(name), std::move(values));
    }
    Py_DECREF(items);
    return ok;
}

}  // namespace zorvan::py
