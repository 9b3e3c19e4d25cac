// The ignore rules in force while a tree is visited depth first: for each
// directory entered, the rule sets found there in ascending precedence
// (info/exclude, then .gitignore, then extra ignore files in order). A path
// is decided with git's precedence: the sets of deeper directories before
// those of outer ones, the later set of one directory before the earlier,
// and the first set with a matching rule decides through its compiled
// matcher. The caller never enters an ignored directory, so a path is only
// ever asked about when every directory above it was kept.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/gitignore/gitignore.hpp"

namespace zorvan::gitignore {

class IgnoreStack {
public:
    // Enters a directory below the current one with its rule sets (each
    // anchored at that directory; possibly none).
    void enter(std::vector<RuleSet> sets);
    // Leaves the directory entered last.
    void leave();
    // Decision for `path`, an entry of the directory entered last, whose
    // last component (its name) is `name_length` bytes long.
    Decision decide(std::string_view path, std::size_t name_length, bool is_dir) const;
    // True when no rule is in force.
    bool empty() const { return frames_.empty(); }

private:
    struct Frame {
        std::size_t depth = 0;  // number of directories entered when it was pushed
        std::vector<RuleSet> sets;
    };
    std::vector<Frame> frames_;  // only directories holding rules
    std::size_t depth_ = 0;
};

}  // namespace zorvan::gitignore
