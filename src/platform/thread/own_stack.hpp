// Running work on a thread of our own whose stack size we choose, so that
// how deep the work may recurse never depends on the thread that asked for
// it (worker threads of a host program often have small stacks).
#pragma once

#include <cstddef>
#include <functional>

namespace zorvan::thread {

// The stack of the analysis thread. The deepest input the bounded readers
// accept needs well under 1 MiB even in a sanitizer build; the stack is
// reserved, not committed, so only the pages used cost memory.
inline constexpr std::size_t kAnalysisStackBytes = std::size_t{8} << 20;

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it
// to end. Whatever `work` throws is thrown again on the calling thread. A
// thread that cannot be started for want of memory or resources throws
// std::bad_alloc; any other failure to start one throws std::system_error.
void run_on_own_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace zorvan::thread
