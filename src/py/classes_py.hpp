// The interpreter classes of the result records: one immutable heap type per
// record, no constructor, not subclassable, read-only attributes in field
// order that build new objects from a copy of the stored record on every read.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "model/records.hpp"

namespace zorvan::py {

// Creates the eighteen classes (once per process) and adds them to the
// module in the order the module exposes them. Returns -1 with an exception
// set on failure.
int add_result_classes(PyObject* module);

// Moves a native result into a new ScanResult object (a new reference, or
// nullptr with an exception set).
PyObject* wrap_scan_result(ScanResult&& result);

}  // namespace zorvan::py
