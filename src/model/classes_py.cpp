/*
 * Exposes the scan's result records to Python as read-only classes. create_types builds one heap
 * type per record from a getter table, and g_types, indexed by TypeId, holds them for the process.
 * add_result_classes makes the types and publishes them on the module; wrap_scan_result relies on
 * the types made there. Each instance owns a heap copy of its record, and each attribute read
 * converts the member afresh: strings to str, booleans to bool, counts to int, optionals to the
 * value or None, vectors to new lists and nested records to new wrapped copies.
 */
#include "model/classes_py.hpp"

#include <new>
#include <string>
#include <utility>

#include "model/json.hpp"
#include "platform/text/quote.hpp"

namespace zorvan::py {
namespace {

// The classes in the order the module adds them.
enum TypeId {
    // The enumerators index g_types, so their order must match the entries of made[] in
    // create_types; each enumerator is k plus the record's type name, as ZORVAN_TYPE_OF builds it.
    kFileRequest,
    kScanResult,
    kWorkspace,
    kApplication,
    kTechnology,
    kBuildScript,
    kEntrypoint,
    kEnvVar,
    kDependencySet,
    kDeclaredDep,
    kManifestRef,
    kSourceRef,
    kPythonInfo,
    kNodeInfo,
    kVersionPin,
    kDiagnostic,
    kEvidence,
    kSpan,
    // Not a class: the number of classes, sizing g_types and made[].
    kTypeCount
};

// Maps a record type to its TypeId. Only the specialised records have an id, which is what the
// requires clause of the record overload of to_py tests.
template <typename R>
struct TypeOf;
#define ZORVAN_TYPE_OF(R) \
    template <>           \
    struct TypeOf<R> {    \
        static constexpr TypeId id = k##R; \
    };
ZORVAN_TYPE_OF(FileRequest)
ZORVAN_TYPE_OF(ScanResult)
ZORVAN_TYPE_OF(Workspace)
ZORVAN_TYPE_OF(Application)
ZORVAN_TYPE_OF(Technology)
ZORVAN_TYPE_OF(BuildScript)
ZORVAN_TYPE_OF(Entrypoint)
ZORVAN_TYPE_OF(EnvVar)
ZORVAN_TYPE_OF(DependencySet)
ZORVAN_TYPE_OF(DeclaredDep)
ZORVAN_TYPE_OF(ManifestRef)
ZORVAN_TYPE_OF(SourceRef)
ZORVAN_TYPE_OF(PythonInfo)
ZORVAN_TYPE_OF(NodeInfo)
ZORVAN_TYPE_OF(VersionPin)
ZORVAN_TYPE_OF(Diagnostic)
ZORVAN_TYPE_OF(Evidence)
ZORVAN_TYPE_OF(Span)
#undef ZORVAN_TYPE_OF

// The classes are immutable and hold no interpreter state of their own, so
// one set serves the process; the module refuses sub-interpreters.
PyTypeObject* g_types[kTypeCount] = {};

// Instance layout: the Python object header and a pointer to a heap copy of the record, which the
// instance owns and dealloc deletes.
template <typename R>
struct Object {
    PyObject_HEAD
    R* record;
};

// No type check: self must be an instance of the class made for R.
template <typename R>
const R& record_of(PyObject* self) {
    return *reinterpret_cast<Object<R>*>(self)->record;
}

// Builds a new instance of R's class around a heap copy of the record, moved from an rvalue and
// copied from an lvalue. Returns a new reference, or null with a Python error set.
template <typename R>
PyObject* wrap(R&& record) {
    PyTypeObject* type = g_types[TypeOf<std::decay_t<R>>::id];
    PyObject* self = PyType_GenericAlloc(type, 0);
    if (!self) return nullptr;
    try {
        reinterpret_cast<Object<std::decay_t<R>>*>(self)->record = new std::decay_t<R>(std::forward<R>(record));
    } catch (const std::bad_alloc&) {
        // PyType_GenericAlloc zeroes the instance, so record is still null here and the dealloc
        // run by this decref deletes nothing.
        Py_DECREF(self);
        return PyErr_NoMemory();
    }
    return self;
}

// Reads the type before freeing self; instances of heap types hold a reference to their type,
// dropped last.
template <typename R>
void dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    delete reinterpret_cast<Object<R>*>(self)->record;
    type->tp_free(self);
    Py_DECREF(type);
}

// Declared before any body so the overloads can call one another for nested members, such as a
// vector of records.
template <typename R>
    requires requires { TypeOf<R>::id; }
PyObject* to_py(const R& record);
template <typename T>
PyObject* to_py(const std::optional<T>& value);
template <typename T>
PyObject* to_py(const std::vector<T>& items);

// Decodes the bytes as UTF-8; bytes that are not valid UTF-8 give null with a Python error set.
PyObject* to_py(const std::string& s) { return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())); }
PyObject* to_py(bool b) { return PyBool_FromLong(b); }
PyObject* to_py(std::uint32_t n) { return PyLong_FromUnsignedLong(n); }

template <typename R>
    requires requires { TypeOf<R>::id; }
// Each call copies the record into a new instance, so two reads of one attribute give two distinct
// objects with equal content. The copy may throw bad_alloc, turned here into MemoryError.
PyObject* to_py(const R& record) {
    try {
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

// PyList_SET_ITEM takes over the item's reference. On a failed item the list, whose remaining
// slots are still null, is released whole.
template <typename T>
PyObject* to_py(const std::vector<T>& items) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < items.size(); ++i) {
        PyObject* item = to_py(items[i]);
        if (!item) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

// One getter per FIELD entry: Member is a pointer to member, and the member is converted anew on
// every read.
template <typename R, auto Member>
PyObject* get(PyObject* self, void*) {
    return to_py(record_of<R>(self).*Member);
}

// The attribute is named as the member; with no setter it is read-only, and it has no docstring.
#define FIELD(R, name) {#name, get<R, &R::name>, nullptr, nullptr, nullptr}
#define END {nullptr, nullptr, nullptr, nullptr, nullptr}

PyGetSetDef span_fields[] = {FIELD(Span, start_line), FIELD(Span, start_col), FIELD(Span, end_line),
                             FIELD(Span, end_col), END};
PyGetSetDef source_ref_fields[] = {FIELD(SourceRef, path), FIELD(SourceRef, span), END};
PyGetSetDef diagnostic_fields[] = {FIELD(Diagnostic, code),    FIELD(Diagnostic, severity), FIELD(Diagnostic, message),
                                   FIELD(Diagnostic, path),    FIELD(Diagnostic, span),     END};
PyGetSetDef evidence_fields[] = {FIELD(Evidence, kind), FIELD(Evidence, path), FIELD(Evidence, span),
                                 FIELD(Evidence, detail), END};
PyGetSetDef entrypoint_fields[] = {FIELD(Entrypoint, kind),        FIELD(Entrypoint, module),
                                   FIELD(Entrypoint, attribute),   FIELD(Entrypoint, is_factory),
                                   FIELD(Entrypoint, import_root), FIELD(Entrypoint, source),
                                   FIELD(Entrypoint, as_string),   END};
PyGetSetDef env_var_fields[] = {FIELD(EnvVar, names),         FIELD(EnvVar, required),
                                FIELD(EnvVar, case_sensitive), FIELD(EnvVar, value_kind),
                                FIELD(EnvVar, has_default),   FIELD(EnvVar, default_is_computed),
                                FIELD(EnvVar, source),        FIELD(EnvVar, origin_path),
                                FIELD(EnvVar, origin_span),   FIELD(EnvVar, origin_symbol),
                                FIELD(EnvVar, confidence),    END};
PyGetSetDef declared_dep_fields[] = {FIELD(DeclaredDep, name),   FIELD(DeclaredDep, raw),
                                     FIELD(DeclaredDep, specifier), FIELD(DeclaredDep, extras),
                                     FIELD(DeclaredDep, markers), FIELD(DeclaredDep, group),
                                     FIELD(DeclaredDep, source), END};
PyGetSetDef manifest_ref_fields[] = {FIELD(ManifestRef, path), FIELD(ManifestRef, kind), END};
PyGetSetDef dependency_set_fields[] = {FIELD(DependencySet, ecosystem),
                                       FIELD(DependencySet, package_manager),
                                       FIELD(DependencySet, package_manager_version),
                                       FIELD(DependencySet, manifests),
                                       FIELD(DependencySet, declared),
                                       END};
PyGetSetDef technology_fields[] = {FIELD(Technology, name),       FIELD(Technology, kind),
                                   FIELD(Technology, role),       FIELD(Technology, confidence),
                                   FIELD(Technology, evidence),   END};
PyGetSetDef build_script_fields[] = {FIELD(BuildScript, name),
                                     FIELD(BuildScript, command),
                                     FIELD(BuildScript, package_manager),
                                     FIELD(BuildScript, package_manager_version),
                                     FIELD(BuildScript, argv),
                                     FIELD(BuildScript, source),
                                     END};
PyGetSetDef version_pin_fields[] = {FIELD(VersionPin, source), FIELD(VersionPin, value), END};
PyGetSetDef python_info_fields[] = {FIELD(PythonInfo, requires_python), FIELD(PythonInfo, version_pins), END};
PyGetSetDef node_info_fields[] = {FIELD(NodeInfo, requires_node), FIELD(NodeInfo, version_pins), END};
PyGetSetDef application_fields[] = {FIELD(Application, application_dir),
                                    FIELD(Application, name),
                                    FIELD(Application, technologies),
                                    FIELD(Application, entrypoint),
                                    FIELD(Application, dependencies),
                                    FIELD(Application, build_scripts),
                                    FIELD(Application, env_vars),
                                    FIELD(Application, python),
                                    FIELD(Application, node),
                                    FIELD(Application, evidence),
                                    FIELD(Application, diagnostics),
                                    END};
PyGetSetDef workspace_fields[] = {FIELD(Workspace, kind), FIELD(Workspace, path), FIELD(Workspace, virtual_root),
                                  FIELD(Workspace, members), END};
PyGetSetDef file_request_fields[] = {FIELD(FileRequest, path), FIELD(FileRequest, reason),
                                     FIELD(FileRequest, priority), END};
PyGetSetDef scan_result_fields[] = {FIELD(ScanResult, schema_version),
                                    FIELD(ScanResult, root),
                                    FIELD(ScanResult, upload_root),
                                    FIELD(ScanResult, scan_origin),
                                    FIELD(ScanResult, status),
                                    FIELD(ScanResult, completeness),
                                    FIELD(ScanResult, file_requests),
                                    FIELD(ScanResult, workspace),
                                    FIELD(ScanResult, applications),
                                    FIELD(ScanResult, diagnostics),
                                    END};
#undef FIELD
#undef END

// Shows counts only, e.g. ScanResult(applications=2, diagnostics=0).
PyObject* scan_result_repr(PyObject* self) {
    const ScanResult& r = record_of<ScanResult>(self);
    return PyUnicode_FromFormat("ScanResult(applications=%zu, diagnostics=%zu)", r.applications.size(),
                                r.diagnostics.size());
}

// Builds Diagnostic(<code> [<severity>] <message through append_quote_debug> at <path>), leaving
// out " at <path>" when the diagnostic has no path.
PyObject* diagnostic_repr_text(PyObject* self) {
    const Diagnostic& d = record_of<Diagnostic>(self);
    std::string out = "Diagnostic(";
    out += d.code;
    out += " [";
    out += d.severity;
    out += "] ";
    text::append_quote_debug(out, d.message);
    if (d.path) {
        out += " at ";
        out += *d.path;
    }
    out += ")";
    return PyUnicode_FromStringAndSize(out.data(), static_cast<Py_ssize_t>(out.size()));
}

// Keeps bad_alloc from the string building from crossing into the interpreter, reporting
// MemoryError instead.
PyObject* diagnostic_repr(PyObject* self) {
    try {
        return diagnostic_repr_text(self);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

// METH_NOARGS passes a null second argument, unused here.
PyObject* scan_result_to_json(PyObject* self, PyObject*) {
    try {
        const std::string text = to_canonical_json(record_of<ScanResult>(self));
        return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

// The docstring opens with a text signature, "to_json($self)" followed by "--" and a blank line,
// which the interpreter reads as the method's signature.
PyMethodDef scan_result_methods[] = {
    {"to_json", scan_result_to_json, METH_NOARGS,
     "to_json($self)\n--\n\nCanonical JSON: UTF-8, struct-declaration key order, compact."},
    {nullptr, nullptr, 0, nullptr}};

// Python code can neither set attributes on these classes nor call them to make instances;
// instances only come from wrap.
constexpr unsigned kFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION;

// Creates the heap type for R: basic size of Object<R>, getters, dealloc, and the optional repr
// and methods. Returns null with a Python error set on failure.
template <typename R>
PyTypeObject* make_type(const char* name, PyGetSetDef* fields, reprfunc repr = nullptr,
                        PyMethodDef* methods = nullptr) {
    // Room for at most four slots and the terminating zero slot.
    PyType_Slot slots[5];
    int n = 0;
    slots[n++] = {Py_tp_dealloc, reinterpret_cast<void*>(dealloc<R>)};
    slots[n++] = {Py_tp_getset, fields};
    if (repr) slots[n++] = {Py_tp_repr, reinterpret_cast<void*>(repr)};
    if (methods) slots[n++] = {Py_tp_methods, methods};
    slots[n] = {0, nullptr};
    // The classes belong to no module: __module__ is "builtins" and the type
    // name is the bare class name. Naming the module in the type spec avoids the
    // interpreter's warning about a missing __module__.
    const std::string qualified = std::string("builtins.") + name;
    PyType_Spec spec = {qualified.c_str(), static_cast<int>(sizeof(Object<R>)), 0, kFlags, slots};
    auto* type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
    // The bare name is a string literal, so it outlives qualified, which is destroyed on return.
    if (type) type->tp_name = name;
    return type;
}

// Runs once: later calls find g_types filled and do nothing. Every type is made before any is
// stored, so on a failure all made ones are released, g_types stays empty and a later call starts
// over.
int create_types() {
    if (g_types[kSpan]) return 0;
    PyTypeObject* made[kTypeCount] = {
        make_type<FileRequest>("FileRequest", file_request_fields),
        make_type<ScanResult>("ScanResult", scan_result_fields, scan_result_repr, scan_result_methods),
        make_type<Workspace>("Workspace", workspace_fields),
        make_type<Application>("Application", application_fields),
        make_type<Technology>("Technology", technology_fields),
        make_type<BuildScript>("BuildScript", build_script_fields),
        make_type<Entrypoint>("Entrypoint", entrypoint_fields),
        make_type<EnvVar>("EnvVar", env_var_fields),
        make_type<DependencySet>("DependencySet", dependency_set_fields),
        make_type<DeclaredDep>("DeclaredDep", declared_dep_fields),
        make_type<ManifestRef>("ManifestRef", manifest_ref_fields),
        make_type<SourceRef>("SourceRef", source_ref_fields),
        make_type<PythonInfo>("PythonInfo", python_info_fields),
        make_type<NodeInfo>("NodeInfo", node_info_fields),
        make_type<VersionPin>("VersionPin", version_pin_fields),
        make_type<Diagnostic>("Diagnostic", diagnostic_fields, diagnostic_repr),
        make_type<Evidence>("Evidence", evidence_fields),
        make_type<Span>("Span", span_fields),
    };
    for (PyTypeObject* t : made) {
        if (!t) {
            // Py_XDECREF skips the null entries of the types that failed.
            for (PyTypeObject* u : made) Py_XDECREF(u);
            return -1;
        }
    }
    for (int i = 0; i < kTypeCount; ++i) g_types[i] = made[i];
    return 0;
}

}  // namespace

// Adds each class under its bare tp_name, e.g. "Span". PyModule_AddObjectRef adds a reference of
// its own, so g_types keeps its references.
int add_result_classes(PyObject* module) {
    if (create_types() < 0) return -1;
    for (PyTypeObject* t : g_types) {
        if (PyModule_AddObjectRef(module, t->tp_name, reinterpret_cast<PyObject*>(t)) < 0) return -1;
    }
    return 0;
}

// The types must already exist, made by add_result_classes; the result is moved into the heap copy
// the instance owns.
PyObject* wrap_scan_result(ScanResult&& result) { return wrap(std::move(result)); }

}  // namespace zorvan::py
