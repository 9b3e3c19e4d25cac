// A problem found in a Node manifest or workspace file: the file's
// repository-relative path and a message. The scan driver reports each one as
// a ZR203 diagnostic.
#pragma once

#include <compare>
#include <string>

namespace zorvan::node {

struct NodeProblem {
    std::string path;
    std::string message;
    auto operator<=>(const NodeProblem&) const = default;
    bool operator==(const NodeProblem&) const = default;
};

}  // namespace zorvan::node
