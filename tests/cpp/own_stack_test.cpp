/*
 * Tests run_on_own_stack: the work runs on a separate thread with at least the requested stack,
 * deep recursion succeeds even from a caller thread with a tiny stack, exceptions of any type come
 * back to the caller, and a stack too small to create raises std::system_error.
 */
#include "platform/thread/own_stack.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace zorvan::thread {
namespace {

// Recursion whose frames cannot be folded away: each level keeps a buffer
// alive across the call below it.
int burn_stack(int levels) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(levels);
    return levels == 0 ? frame[0] : burn_stack(levels - 1) + frame[0];
}

TEST(OwnStack, WorkRunsOnAnotherThreadWithTheChosenStack) {
    std::thread::id worker;
    std::size_t stack = 0;
    // 4 << 20 is 4194304 bytes, 4 MiB.
    run_on_own_stack(std::size_t{4} << 20, [&] {
        worker = std::this_thread::get_id();
        pthread_attr_t attr;
        // pthread_getattr_np reports the running thread's actual stack, so the size check measures
        // the thread that did the work.
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
        ASSERT_EQ(pthread_attr_getstacksize(&attr, &stack), 0);
        pthread_attr_destroy(&attr);
    });
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_GE(stack, std::size_t{4} << 20);
}

TEST(OwnStack, DeepRecursionDoesNotDependOnTheCallersStack) {
    // The caller runs on a 64 KiB thread; the work needs about 2 MiB.
    int result = -1;
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 64 * 1024), 0);
    struct Call {
        int* result;
        static void* run(void* arg) {
            int* out = static_cast<Call*>(arg)->result;
            // 2000 levels of 1 KiB frames need about 2 MiB, far beyond the 64 KiB stack of the
            // thread making this call.
            run_on_own_stack(kAnalysisStackBytes, [out] { *out = burn_stack(2000) >= 0 ? 1 : 0; });
            return nullptr;
        }
    } call{&result};
    pthread_t caller;
    ASSERT_EQ(pthread_create(&caller, &attr, &Call::run, &call), 0);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(pthread_join(caller, nullptr), 0);
    EXPECT_EQ(result, 1);
}

TEST(OwnStack, ExceptionsTravelBackToTheCaller) {
    EXPECT_THROW(run_on_own_stack(kAnalysisStackBytes, [] { throw std::bad_alloc(); }), std::bad_alloc);
    try {
        run_on_own_stack(kAnalysisStackBytes, [] { throw std::logic_error("broken invariant"); });
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), "broken invariant");
    }
    EXPECT_THROW(run_on_own_stack(kAnalysisStackBytes, [] { throw 7; }), int);
}

TEST(OwnStack, AStackTooSmallToCreateIsReportedNotIgnored) {
    // One byte is below any usable thread stack size, so thread creation fails and the failure
    // must surface as an exception.
    EXPECT_THROW(run_on_own_stack(1, [] {}), std::system_error);
}

}  // namespace
}  // namespace zorvan::thread
