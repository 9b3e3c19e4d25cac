// Which Python manifests belong to one application directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileset/fileset.hpp"
#include "model/records.hpp"

namespace zorvan::python {

struct ManifestDiscovery {
    std::vector<ManifestRef> manifests;           // sorted by path (stable)
    std::vector<std::string> requirements_files;  // byte order
    std::vector<std::string> inline_scripts;      // byte order
    std::optional<std::string> pyproject_path;    // when pyproject.toml exists
};

// Kinds: "pyproject", "setup-py", "setup-cfg", "pipfile" for those files in
// the directory itself; "requirements" for a top-level "requirements*.txt" or
// a "requirements/<name>.txt"; "inline-script" for a top-level ".py" file
// with a line reading "# /// script". The directory is "" (or ".") for the
// root. Reads the top-level ".py" files of the directory, never deeper ones.
ManifestDiscovery discover_python_manifests(const fileset::FileSet& files, std::string_view dir);

// Whether a line of the text, trimmed, reads "# /// script".
bool has_inline_script_block(std::string_view text);

}  // namespace zorvan::python
