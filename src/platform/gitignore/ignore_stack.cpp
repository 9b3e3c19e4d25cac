/*
 * Keeps one frame per entered directory that brought rule sets. A path is decided by walking
 * frames from the deepest out, and each frame's sets from last to first; the first decision other
 * than None wins.
 */
#include "platform/gitignore/ignore_stack.hpp"

#include <algorithm>
#include <utility>

namespace zorvan::gitignore {

void IgnoreStack::enter(std::vector<RuleSet> sets) {
    ++depth_;
    if (!sets.empty()) frames_.push_back({depth_, std::move(sets)});
}

void IgnoreStack::leave() {
    // Pops a frame only if it belongs to the directory being left, since directories without rules
    // pushed none.
    if (!frames_.empty() && frames_.back().depth == depth_) frames_.pop_back();
    if (depth_ > 0) --depth_;
}

Decision IgnoreStack::decide(std::string_view path, std::size_t name_length, bool is_dir) const {
    if (frames_.empty()) return Decision::None;
    // If name_length exceeds the path's size, the basename is the whole path.
    const std::string_view basename = path.substr(path.size() - std::min(name_length, path.size()));
    for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) {
        for (auto set = frame->sets.rbegin(); set != frame->sets.rend(); ++set) {
            const std::string_view relative = set->dir.empty() ? path : path.substr(set->dir.size() + 1);
            // One "/" for each directory entered below the set's.
            const Decision d = match_relative(*set, relative, basename, depth_ - frame->depth, is_dir);
            if (d != Decision::None) return d;
        }
    }
    return Decision::None;
}

}  // namespace zorvan::gitignore
