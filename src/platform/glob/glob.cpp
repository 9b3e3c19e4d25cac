#include "platform/glob/glob.hpp"

// Placeholder until the matcher lands: compiles every pattern literally and
// matches by equality.
namespace zorvan::glob {

std::string CompileError::message() const {
    return "Pattern syntax error near position " + std::to_string(position) + ": " + reason;
}

CompileResult compile(std::string_view text) {
    CompileResult r;
    r.pattern = Pattern{std::string(text), {}};
    return r;
}

bool matches(const Pattern& pattern, std::string_view path, const MatchOptions&) { return pattern.text == path; }

}  // namespace zorvan::glob
