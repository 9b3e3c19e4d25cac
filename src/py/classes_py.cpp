/*
 * Builds one immutable heap type per result record and wraps native records in instances of these
 * types. Each instance owns a heap-allocated record through Object<R>::record, which dealloc<R>
 * deletes. Attribute getters are generated at compile time from RecordInfo<R>::fields, and each
 * read converts its field anew: strings, bools and 32-bit integers directly, optionals to None or
 * the value, vectors to new lists, and nested records to newly wrapped copies. wrap indexes
 * g_types, so create_types, which add_result_classes runs, must have succeeded first.
 */
#include "py/classes_py.hpp"

#include <array>
#include <cstddef>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "model/fields.hpp"
#include "model/json.hpp"
#include "platform/text/quote.hpp"

namespace zorvan::py {
namespace {

constexpr std::size_t kTypeCount = ResultRecords::size;

// The slot of record type R in g_types is its position in ResultRecords.
template <typename R>
constexpr std::size_t kTypeIndex = record_index<R>(ResultRecords{});

// The classes are immutable and hold no interpreter state of their own, so
// one set serves the process; the module refuses sub-interpreters.
PyTypeObject* g_types[kTypeCount] = {};

// The instance holds only a pointer, so the record is built with new and destroyed with delete,
// under normal C++ construction and destruction.
template <typename R>
struct Object {
    PyObject_HEAD
    R* record;
};

template <typename R>
const R& record_of(PyObject* self) {
    return *reinterpret_cast<Object<R>*>(self)->record;
}

template <typename R>
PyObject* wrap(R&& record) {
    // std::decay_t strips the reference, so an rvalue record is moved into the heap copy and an
    // lvalue is copied.
    PyTypeObject* type = g_types[kTypeIndex<std::decay_t<R>>];
    PyObject* self = PyType_GenericAlloc(type, 0);
    if (!self) return nullptr;
    // PyType_GenericAlloc zero-fills the object, so record is null if new throws. Py_DECREF then
    // runs dealloc<R>, which deletes a null pointer and does nothing.
    try {
        reinterpret_cast<Object<std::decay_t<R>>*>(self)->record = new std::decay_t<R>(std::forward<R>(record));
    } catch (const std::bad_alloc&) {
        Py_DECREF(self);
        return PyErr_NoMemory();
    }
    return self;
}

template <typename R>
void dealloc(PyObject* self) {
    // Instances of heap types hold a reference to their type. It is read before tp_free releases
    // self and dropped only after that.
    PyTypeObject* type = Py_TYPE(self);
    delete reinterpret_cast<Object<R>*>(self)->record;
    type->tp_free(self);
    Py_DECREF(type);
}

template <ResultRecord R>
PyObject* to_py(const R& record);
template <typename T>
PyObject* to_py(const std::optional<T>& value);
template <typename T>
PyObject* to_py(const std::vector<T>& items);

PyObject* to_py(const std::string& s) {
    return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
}
PyObject* to_py(bool b) { return PyBool_FromLong(b); }
PyObject* to_py(std::uint32_t n) { return PyLong_FromUnsignedLong(n); }

template <ResultRecord R>
PyObject* to_py(const R& record) {
    try {
        // The copy of a nested record may throw, so bad_alloc is turned into MemoryError here.
        return wrap(R(record));
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

template <typename T>
PyObject* to_py(const std::optional<T>& value) {
    if (!value) Py_RETURN_NONE;
    return to_py(*value);
}

template <typename T>
PyObject* to_py(const std::vector<T>& items) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // PyList_SET_ITEM takes over the item. On failure, releasing the list skips the slots that
        // are still null.
        PyObject* item = to_py(items[i]);
        if (!item) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

template <typename R, std::size_t I>
PyObject* get(PyObject* self, void*) {
    return to_py(record_of<R>(self).*std::get<I>(RecordInfo<R>::fields).member);
}

// The getters of R, one per field table entry, closed by the sentinel.
template <typename R, std::size_t... I>
constexpr std::array<PyGetSetDef, sizeof...(I) + 1> make_getters(std::index_sequence<I...>) noexcept {
    // One entry per field, named from the table with a null setter, so every attribute is
    // read-only. The all-null entry ends the array.
    return {{{std::get<I>(RecordInfo<R>::fields).name, get<R, I>, nullptr, nullptr, nullptr}...,
             {nullptr, nullptr, nullptr, nullptr, nullptr}}};
}

// constinit forces the table to be computed at compile time, so it is complete before make_type
// takes its address.
template <typename R>
constinit std::array<PyGetSetDef, kFieldCount<R> + 1> g_getters =
    make_getters<R>(std::make_index_sequence<kFieldCount<R>>{});

PyObject* scan_result_repr(PyObject* self) {
    const ScanResult& r = record_of<ScanResult>(self);
    return PyUnicode_FromFormat("ScanResult(applications=%zu, diagnostics=%zu)", r.applications.size(),
                                r.diagnostics.size());
}

PyObject* diagnostic_repr_text(PyObject* self) {
    const Diagnostic& d = record_of<Diagnostic>(self);
    std::string out = "Diagnostic(";
    out += d.code;
    out += " [";
    out += d.severity;
    out += "] ";
    // Only the message is quoted. The output has the shape Diagnostic(code [severity] "message" at
    // path), and the " at" part appears only when path is set.
    text::append_quote_debug(out, d.message);
    if (d.path) {
        out += " at ";
        out += *d.path;
    }
    out += ')';
    return PyUnicode_FromStringAndSize(out.data(), static_cast<Py_ssize_t>(out.size()));
}

PyObject* diagnostic_repr(PyObject* self) {
    // A C++ exception must not cross into the interpreter, so a failed string growth becomes
    // MemoryError.
    try {
        return diagnostic_repr_text(self);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

PyObject* scan_result_to_json(PyObject* self, PyObject*) {
    try {
        const std::string text = to_canonical_json(record_of<ScanResult>(self));
        return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

PyMethodDef scan_result_methods[] = {
    {"to_json", scan_result_to_json, METH_NOARGS,
     "to_json($self)\n--\n\nCanonical JSON: UTF-8, struct-declaration key order, compact."},
    {nullptr, nullptr, 0, nullptr}};

// DISALLOW_INSTANTIATION removes construction from Python, and leaving out Py_TPFLAGS_BASETYPE
// forbids subclassing.
constexpr unsigned kFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION;

template <typename R>
PyTypeObject* make_type() {
    // Room for dealloc, getset, ScanResult's repr and methods, and the terminator.
    PyType_Slot slots[5];
    int n = 0;
    slots[n++] = {Py_tp_dealloc, reinterpret_cast<void*>(dealloc<R>)};
    slots[n++] = {Py_tp_getset, g_getters<R>.data()};
    if constexpr (std::is_same_v<R, ScanResult>) {
        slots[n++] = {Py_tp_repr, reinterpret_cast<void*>(scan_result_repr)};
        slots[n++] = {Py_tp_methods, scan_result_methods};
    } else if constexpr (std::is_same_v<R, Diagnostic>) {
        slots[n++] = {Py_tp_repr, reinterpret_cast<void*>(diagnostic_repr)};
    }
    slots[n] = {0, nullptr};
    // The classes belong to no module: __module__ is "builtins" and the type
    // name is the bare class name. Naming the module in the type spec avoids the
    // interpreter's warning about a missing __module__.
    const char* name = RecordInfo<R>::name;
    const std::string qualified = std::string("builtins.") + name;
    PyType_Spec spec = {qualified.c_str(), static_cast<int>(sizeof(Object<R>)), 0, kFlags, slots};
    auto* type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
    // After creation the displayed type name is reset to the bare record name.
    if (type) type->tp_name = name;
    return type;
}

int create_types() {
    // g_types is filled only after every type was made, so a non-null first slot means all exist.
    // After a failure, every type made is released and g_types stays empty, so a later call
    // retries.
    if (g_types[0]) return 0;
    PyTypeObject* made[kTypeCount] = {};
    for_each_record(ResultRecords{}, [&]<typename R>() { made[kTypeIndex<R>] = make_type<R>(); });
    for (PyTypeObject* t : made) {
        if (!t) {
            for (PyTypeObject* u : made) Py_XDECREF(u);
            return -1;
        }
    }
    for (std::size_t i = 0; i < kTypeCount; ++i) g_types[i] = made[i];
    return 0;
}

}  // namespace

int add_result_classes(PyObject* module) {
    if (create_types() < 0) return -1;
    for (PyTypeObject* t : g_types) {
        // Each type is added under its bare name in ResultRecords order. The module takes its own
        // reference, and g_types keeps the process-wide one.
        if (PyModule_AddObjectRef(module, t->tp_name, reinterpret_cast<PyObject*>(t)) < 0) return -1;
    }
    return 0;
}

// The result is moved into the instance's heap record, not copied.
PyObject* wrap_scan_result(ScanResult&& result) { return wrap(std::move(result)); }

}  // namespace zorvan::py
