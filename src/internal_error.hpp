// A broken invariant inside the analysis. Never used for problems of the
// analysed repository; the module boundary turns it into an interpreter
// exception carrying what() as its text.
#pragma once

#include <stdexcept>
#include <string>

namespace zorvan {

struct InternalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace zorvan
