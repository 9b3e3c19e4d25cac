#include "platform/gitignore/ignore_stack.hpp"

#include <utility>

namespace zorvan::gitignore {

void IgnoreStack::enter(std::vector<RuleSet> sets) {
    ++depth_;
    if (!sets.empty()) frames_.push_back({depth_, std::move(sets)});
}

void IgnoreStack::leave() {
    if (!frames_.empty() && frames_.back().depth == depth_) frames_.pop_back();
    if (depth_ > 0) --depth_;
}

Decision IgnoreStack::decide(std::string_view path, bool is_dir) const {
    if (frames_.empty()) return Decision::None;
    const std::size_t slash = path.rfind('/');
    const std::string_view basename = slash == std::string_view::npos ? path : path.substr(slash + 1);
    for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) {
        for (auto set = frame->sets.rbegin(); set != frame->sets.rend(); ++set) {
            const std::string_view relative = set->dir.empty() ? path : path.substr(set->dir.size() + 1);
            const Decision d = match_relative(*set, relative, basename, is_dir);
            if (d != Decision::None) return d;
        }
    }
    return Decision::None;
}

}  // namespace zorvan::gitignore
