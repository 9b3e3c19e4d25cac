// The _zorvan module: two entry functions, scan and analyze, and the result
// classes. Arguments are converted to native values with the interpreter
// lock held; the inventory's file set and the analysis are built with it
// released; the result is wrapped once the lock is taken again.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <variant>

#include "driver.hpp"
#include "platform/thread/own_stack.hpp"
#include "py/args_py.hpp"
#include "py/classes_py.hpp"
#include "py/inventory_args_py.hpp"

namespace zorvan::py {
namespace {

// Raises an internal failure: an exception derived from BaseException
// carrying the failure's text. The class is created on demand: internal
// failures are rare and the module keeps no state.
void raise_internal_error(const char* text) {
    PyObject* type = PyErr_NewException("_zorvan.InternalError", PyExc_BaseException, nullptr);
    if (!type) return;
    PyErr_SetString(type, text);
    Py_DECREF(type);
}

// Runs `work` without the interpreter lock, on a thread of its own whose
// stack does not depend on the caller's, while the calling thread waits. An
// internal failure is raised as an internal error (false returned); no
// partial result survives it.
template <typename F>
bool run_unlocked(F&& work) {
    std::string failure;
    bool out_of_memory = false;
    Py_BEGIN_ALLOW_THREADS
    try {
        thread::run_on_own_stack(thread::kAnalysisStackBytes, work);
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    } catch (const std::exception& e) {
        failure = e.what();
        if (failure.empty()) failure = "internal error";
    } catch (...) {
        failure = "internal error";
    }
    Py_END_ALLOW_THREADS
    if (out_of_memory) {
        PyErr_NoMemory();
        return false;
    }
    if (!failure.empty()) {
        raise_internal_error(failure.c_str());
        return false;
    }
    return true;
}

// Runs the analysis unlocked and wraps its result.
template <typename F>
PyObject* analyse_unlocked(F&& analysis) {
    ScanResult result;
    if (!run_unlocked([&] { result = analysis(); })) return nullptr;
    return wrap_scan_result(std::move(result));
}

// The whole of an entry function: a native exception escaping the argument
// conversion (memory exhausted while copying a caller's inventory, say) must
// not unwind into the interpreter.
template <PyObject* (*Body)(PyObject* const*, Py_ssize_t, PyObject*)>
PyObject* guarded(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    try {
        return Body(args, nargsf, kwnames);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const std::exception& e) {
        raise_internal_error(*e.what() ? e.what() : "internal error");
    } catch (...) {
        raise_internal_error("internal error");
    }
    return nullptr;
}

// Runs one conversion; a failure gets the note naming its argument.
bool noted(bool ok, const char* name) {
    if (!ok) add_processing_note(name);
    return ok;
}

const char* const kScanParams[] = {"root",      "ecosystems",      "application_dir",    "entrypoint",
                                   "max_files", "follow_symlinks", "extra_ignore_files", "max_depth"};
const Signature kScanSignature = {"scan", kScanParams, 8, 1, 1};

PyObject* scan_body(PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    enum { kRoot, kEcosystems, kApplicationDir, kEntrypoint, kMaxFiles, kFollow, kExtra, kMaxDepth };
    PyObject* v[8];
    if (!bind_arguments(kScanSignature, args, nargsf, kwnames, v)) return nullptr;
    std::string root;
    ScanOptions options;
    if (!noted(convert_root(v[kRoot], root), "root")) return nullptr;
    if (!noted(convert_optional_str(v[kApplicationDir], options.application_dir), "application_dir")) return nullptr;
    if (!noted(convert_optional_str(v[kEntrypoint], options.entrypoint), "entrypoint")) return nullptr;
    if (!noted(convert_optional_u64(v[kMaxFiles], options.max_files), "max_files")) return nullptr;
    if (v[kFollow] && !noted(convert_exact_bool(v[kFollow], options.follow_symlinks), "follow_symlinks")) {
        return nullptr;
    }
    if (!noted(convert_str_sequence(v[kExtra], options.extra_ignore_files), "extra_ignore_files")) return nullptr;
    if (!validate_max_depth(v[kMaxDepth], options.max_depth)) return nullptr;
    if (!validate_ecosystems(v[kEcosystems], options.python, options.node)) return nullptr;
    if (options.entrypoint && !options.python) {
        PyErr_SetString(PyExc_ValueError, "entrypoint requires the 'python' ecosystem");
        return nullptr;
    }
    return analyse_unlocked([&] { return run_scan(root, options); });
}

const char* const kAnalyzeParams[] = {"files", "contents",  "ecosystems",     "inventory_complete",
                                      "hints", "max_files", "max_file_bytes", "max_depth"};
const Signature kAnalyzeSignature = {"analyze", kAnalyzeParams, 8, 2, 1};

PyObject* analyze_body(PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    enum { kFiles, kContents, kEcosystems, kComplete, kHints, kMaxFiles, kMaxFileBytes, kMaxDepth };
    PyObject* v[8];
    if (!bind_arguments(kAnalyzeSignature, args, nargsf, kwnames, v)) return nullptr;
    bool inventory_complete = true;
    fileset::Hints hints;
    fileset::InventoryOptions inventory;
    if (v[kComplete] && !noted(convert_exact_bool(v[kComplete], inventory_complete), "inventory_complete")) {
        return nullptr;
    }
    if (!noted(read_hints(v[kHints], hints), "hints")) return nullptr;
    if (!noted(convert_optional_u64(v[kMaxFiles], inventory.max_files), "max_files")) return nullptr;
    if (v[kMaxFileBytes] && !noted(convert_u64(v[kMaxFileBytes], inventory.max_file_bytes), "max_file_bytes")) {
        return nullptr;
    }
    if (inventory.max_file_bytes == 0) {
        PyErr_SetString(PyExc_ValueError, "max_file_bytes must be a positive integer");
        return nullptr;
    }
    if (!validate_max_depth(v[kMaxDepth], inventory.max_depth)) return nullptr;
    fileset::InventoryList entries;
    if (!read_inventory_entries(v[kFiles], entries)) return nullptr;
    HeldBuffers held;  // outlives the contents and the file set built from them
    fileset::ContentMap contents;
    if (v[kContents] && v[kContents] != Py_None && !read_inventory_contents(v[kContents], contents, held)) {
        return nullptr;
    }
    for (auto& [name, values] : hints) {
        if (name != "script_patterns") {
            // The map is ordered byte-wise, so this is the lowest unknown name.
            // The name may hold NUL, so it is not passed as a C string.
            const std::string message = "unknown analysis hint: " + name;
            if (PyObject* text = PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size()))) {
                PyErr_SetObject(PyExc_ValueError, text);
                Py_DECREF(text);
            }
            return nullptr;
        }
        inventory.script_patterns = std::move(values);
    }
    // The file set is built unlocked too: a long inventory or long ignore
    // files take their time.
    std::optional<std::variant<fileset::FileSet, std::string>> built;
    if (!run_unlocked([&] {
            built.emplace(fileset::build_inventory_file_set(entries, std::move(contents), inventory));
            entries.release();
        })) {
        return nullptr;
    }
    if (auto* message = std::get_if<std::string>(&*built)) {
        PyErr_SetString(PyExc_ValueError, message->c_str());
        return nullptr;
    }
    bool python = true, node = true;
    if (!validate_ecosystems(v[kEcosystems], python, node)) return nullptr;
    const fileset::FileSet& files = std::get<fileset::FileSet>(*built);
    return analyse_unlocked([&] { return run_inventory_analysis(files, python, node, inventory_complete); });
}

PyMethodDef kScanDef = {"scan", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(guarded<scan_body>)),
                        METH_FASTCALL | METH_KEYWORDS,
                        "scan(root, *, ecosystems=None, application_dir=None, entrypoint=None, max_files=None, "
                        "follow_symlinks=False, extra_ignore_files=None, max_depth=None)\n--\n\n"
                        "Statically analyze a directory: find applications, technologies,\n"
                        "entrypoints, build facts, and problems without executing user code."};

PyMethodDef kAnalyzeDef = {
    "analyze", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(guarded<analyze_body>)),
    METH_FASTCALL | METH_KEYWORDS,
    "analyze(files, contents=None, *, ecosystems=None, inventory_complete=True, hints=None, max_files=None, "
    "max_file_bytes=2097152, max_depth=None)\n--\n\n"
    "Analyze a caller-provided repository inventory without filesystem or\n"
    "network access. Missing contents are returned as ordered file requests."};

int add_function(PyObject* module, PyMethodDef* def) {
    PyObject* name = PyModule_GetNameObject(module);
    if (!name) return -1;
    PyObject* func = PyCFunction_NewEx(def, nullptr, name);
    Py_DECREF(name);
    if (!func) return -1;
    const int rc = PyModule_AddObjectRef(module, def->ml_name, func);
    Py_DECREF(func);
    return rc;
}

int exec_module(PyObject* module) {
    if (add_function(module, &kScanDef) < 0) return -1;
    if (add_function(module, &kAnalyzeDef) < 0) return -1;
    return add_result_classes(module);
}

PyModuleDef_Slot kSlots[] = {{Py_mod_exec, reinterpret_cast<void*>(exec_module)},
                             // The result classes are shared by the whole process.
                             {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
                             {0, nullptr}};

PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "_zorvan", "", 0, nullptr, kSlots, nullptr, nullptr, nullptr};

}  // namespace
}  // namespace zorvan::py

// The name CPython looks up for the module _zorvan.
PyMODINIT_FUNC PyInit__zorvan(void) {  // NOLINT(bugprone-reserved-identifier)
    return PyModuleDef_Init(&zorvan::py::kModule);
}
