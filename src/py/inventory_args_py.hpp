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
// Calls contents.items() and reads each (path, bytes-or-None) pair.
bool read_inventory_contents(PyObject* contents, fileset::ContentMap& out);
// None gives no hints; otherwise a dict of str -> sequence of str.
bool read_hints(PyObject* hints, fileset::Hints& out);

}  // namespace zorvan::py
