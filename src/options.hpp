// The validated options of one call, as the entry functions hand them to the
// scan driver.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvan {

struct ScanOptions {
    bool python = true;
    bool node = true;
    std::optional<std::string> application_dir;
    std::optional<std::string> entrypoint;
    std::optional<std::uint64_t> max_files;
    std::optional<std::uint64_t> max_depth;
    bool follow_symlinks = false;
    std::vector<std::string> extra_ignore_files;
};

}  // namespace zorvan
