// Reading the inventory arguments of analyze into native values, with the
// interpreter lock held.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <deque>
#include <string_view>
#include <vector>

#include "fileset/inventory.hpp"

namespace zorvan::py {

// Iterates the files argument; false with an exception set on failure.
bool read_inventory_entries(PyObject* files, fileset::InventoryList& out);
// The buffers of the `bytes` objects a content map views, taken through
// the buffer protocol with the lock held and released (with the lock held
// again) when this goes, after the file set that views them. A `bytes`
// object cannot change, and the buffer keeps it alive whatever the caller
// does with its dict meanwhile, so the analysis reads the memory unlocked,
// as hashlib does, without a copy.
class HeldBuffers {
public:
    HeldBuffers() = default;
    HeldBuffers(const HeldBuffers&) = delete;
    HeldBuffers& operator=(const HeldBuffers&) = delete;
    ~HeldBuffers() {
        for (Py_buffer& buffer : buffers_) PyBuffer_Release(&buffer);
    }
    // The bytes of `bytes_object` (exactly a `bytes`: a subclass may hand
    // out another buffer), held; false with an exception set on failure.
    bool hold(PyObject* bytes_object, std::string_view& out) {
        Py_buffer& buffer = buffers_.emplace_back();
        if (PyObject_GetBuffer(bytes_object, &buffer, PyBUF_SIMPLE) != 0) {
            buffers_.pop_back();
            return false;
        }
        out = std::string_view(static_cast<const char*>(buffer.buf), static_cast<std::size_t>(buffer.len));
        return true;
    }

private:
    std::deque<Py_buffer> buffers_;  // never moved once taken
};

// Calls contents.items() and reads each (path, bytes-or-None) pair. The
// `bytes` contents of 4 KiB or more are viewed through `held`, the others
// (shorter ones, bytearray, sequences of ints) copied.
bool read_inventory_contents(PyObject* contents, fileset::ContentMap& out, HeldBuffers& held);
// None gives no hints; otherwise a dict of str -> sequence of str.
bool read_hints(PyObject* hints, fileset::Hints& out);

}  // namespace zorvan::py
