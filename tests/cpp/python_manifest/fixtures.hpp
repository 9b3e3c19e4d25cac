// File sets built in memory (inventory mode) or on disk for the Python
// manifest tests.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "fileset/fileset.hpp"

namespace zorvan::testing_support {

// Inventory-mode file set: every path listed with its content; a nullopt
// content lists the path with size 0 but supplies nothing (a read records a
// request for manifest-like files).
inline fileset::FileSet inventory(const std::map<std::string, std::optional<std::string>>& files) {
    fileset::FileSet fs;
    fs.source.emplace<fileset::InventorySource>();
    for (const auto& [path, content] : files) {
        fs.entries[path] = content ? content->size() : 0;
        if (content) fs.inventory()->contents[path] = *content;
    }
    return fs;
}

// A temporary directory removed at scope exit.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zorvan-pym-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// Disk-mode file set over `dir` holding the given files, written out.
inline fileset::FileSet on_disk(const TempDir& dir, const std::map<std::string, std::string>& files) {
    fileset::FileSet fs;
    fs.source = fileset::DiskSource{dir.path.string()};
    for (const auto& [path, content] : files) {
        const auto full = dir.path / path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
        fs.entries[path] = content.size();
    }
    return fs;
}

}  // namespace zorvan::testing_support
