// The scan driver: runs the analysers over a file set in a fixed order and
// builds the ScanResult. run_scan and run_inventory_analysis wrap it for the
// two entry functions. Everything here runs with the interpreter lock
// released and touches native data only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fileset/fileset.hpp"
#include "model/records.hpp"
#include "options.hpp"

namespace zorvan {

ScanResult run_scan(const std::string& root, const ScanOptions& options);

ScanResult run_driver(const fileset::FileSet& files, const ScanOptions& options, const std::string& root_text,
                      const std::string& upload_root, const std::string& scan_origin);

ScanResult run_inventory_analysis(const fileset::FileSet& files, bool python, bool node, bool inventory_complete);

// The effective application directory relative to the file set's root ("" for
// the root itself), or nothing when the option is rejected (ZR500/ZR501
// appended to diagnostics).
std::optional<std::string> resolve_application_dir(const std::string& option, const std::string& scan_origin,
                                                   const fileset::FileSet& files, std::vector<Diagnostic>& diagnostics);

}  // namespace zorvan
