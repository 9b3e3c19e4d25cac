#include "platform/thread/own_stack.hpp"

#include <pthread.h>

#include <cerrno>
#include <exception>
#include <new>
#include <system_error>

namespace zorvan::thread {
namespace {

struct Job {
    const std::function<void()>* work;
    std::exception_ptr failure;
};

void* run_job(void* arg) {
    Job& job = *static_cast<Job*>(arg);
    try {
        (*job.work)();
    } catch (...) {
        job.failure = std::current_exception();
    }
    return nullptr;
}

[[noreturn]] void fail_to_start(int error) {
    if (error == EAGAIN || error == ENOMEM) throw std::bad_alloc();
    throw std::system_error(error, std::generic_category(), "cannot start the analysis thread");
}

}  // namespace

void run_on_own_stack(std::size_t stack_bytes, const std::function<void()>& work) {
    pthread_attr_t attr;
    if (const int error = pthread_attr_init(&attr)) fail_to_start(error);
    int error = pthread_attr_setstacksize(&attr, stack_bytes);
    Job job{&work, nullptr};
    pthread_t thread;
    if (!error) error = pthread_create(&thread, &attr, run_job, &job);
    pthread_attr_destroy(&attr);
    if (error) fail_to_start(error);
    // Joining a thread created here and joined nowhere else cannot fail; if
    // it did, the job might still be using `job`, which must not be left.
    if (pthread_join(thread, nullptr) != 0) std::terminate();
    if (job.failure) std::rethrow_exception(job.failure);
}

}  // namespace zorvan::thread
