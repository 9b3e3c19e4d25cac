// Runtime version pins of a Python application (.python-version,
// .tool-versions) and their check against requires-python.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/pins/pin_files.hpp"
#include "fileset/fileset.hpp"
#include "model/records.hpp"

namespace zorvan::python {

// The nearest ".python-version": every white-space separated token of every
// line (text from "#" on ignored), in file order. The nearest file ends the
// search even when it holds no token or cannot be read.
std::vector<VersionPin> read_python_version_pins(const fileset::FileSet& files, std::string_view dir,
                                                 pins::PinBudget* budget = nullptr);

// .python-version pins plus .tool-versions "python" pins, sorted by source
// then value (byte order), exact duplicates removed.
std::vector<VersionPin> python_pins(const fileset::FileSet& files, std::string_view dir,
                                    pins::PinBudget* budget = nullptr);

// ZR700 for every pin whose version (leading "v"/"V" removed) parses and lies
// outside the requires-python specifier set. Silent when requires-python
// does not parse; pins that are not versions are skipped. The diagnostics'
// path is the application directory ("." for the root).
std::vector<Diagnostic> check_requires_python(std::string_view requires_python, const std::vector<VersionPin>& pins,
                                              std::string_view app_dir);

}  // namespace zorvan::python
