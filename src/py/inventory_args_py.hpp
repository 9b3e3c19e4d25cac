// Reading the inventory arguments of analyze into native values, with the
// interpreter lock held.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <vector>

#include "fileset/inventory.hpp"

namespace zorvan::py {

// Iterates the files argument; false with an exception set on failure.
bool read_inventory_entries(PyObject* files, fileset::InventoryList& out);
// References to the objects whose buffers a content map views, released
// when it goes (with the interpreter lock held, after the file set that
// views them).
class HeldObjects {
public:
    HeldObjects() = default;
    HeldObjects(const HeldObjects&) = delete;
    HeldObjects& operator=(const HeldObjects&) = delete;
    ~HeldObjects() {
        for (PyObject* object : objects_) Py_DECREF(object);
    }
    void hold(PyObject* object) {
        Py_INCREF(object);
        objects_.push_back(object);
    }

private:
    std::vector<PyObject*> objects_;
};

// Calls contents.items() and reads each (path, bytes-or-None) pair. The
// bytes of a `bytes` object (immutable) are viewed, not copied: `held`
// keeps the object alive even if the caller's dict changes meanwhile.
bool read_inventory_contents(PyObject* contents, fileset::ContentMap& out, HeldObjects& held);
// None gives no hints; otherwise a dict of str -> sequence of str.
bool read_hints(PyObject* hints, fileset::Hints& out);

}  // namespace zorvan::py
