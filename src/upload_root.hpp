// Upload-root resolution: a scan root inside a member of a uv or Node
// workspace is analysed together with the whole workspace. A relative path
// is made absolute against the current directory and folded lexically
// (links are not resolved); then only its lexical parents are visited.
// Manifests are read through the disk layer.
#pragma once

#include <string>

namespace zorvan {

struct UploadRoot {
    std::string walk_root;          // the directory to walk
    std::string upload_root = ".";  // the walked directory relative to the scan root ("..", "../..", ...)
    std::string scan_origin = ".";  // the scan root relative to the walked directory
};

// Lifts a scan root inside a workspace member to the workspace root.
UploadRoot resolve_upload_root(const std::string& root, bool python, bool node);

}  // namespace zorvan
