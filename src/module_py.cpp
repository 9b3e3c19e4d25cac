/*
 * Registers the Python extension module _zorvan, with no methods, through multi-phase
 * initialization.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
static PyModuleDef_Slot slots[] = {{0, nullptr}};
static PyModuleDef def = {PyModuleDef_HEAD_INIT, "_zorvan", "", 0, nullptr, slots, nullptr, nullptr, nullptr};
PyMODINIT_FUNC PyInit__zorvan(void) { return PyModuleDef_Init(&def); }
