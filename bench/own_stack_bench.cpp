// What running the analysis on a thread of its own costs per call: starting
// and joining a thread with the analysis stack around empty work, against a
// plain call. Prints the mean per call.
#include <chrono>
#include <cstdio>

#include "platform/thread/own_stack.hpp"

int main() {
    constexpr int kCalls = 20000;
    volatile int sink = 0;
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    for (int i = 0; i < kCalls; ++i) {
        zorvan::thread::run_on_own_stack(zorvan::thread::kAnalysisStackBytes, [&] { sink = sink + 1; });
    }
    const auto own = std::chrono::steady_clock::now();
    const std::clock_t cpu_own = std::clock();
    for (int i = 0; i < kCalls; ++i) [&] { sink = sink + 1; }();
    const auto plain = std::chrono::steady_clock::now();
    const std::clock_t cpu_plain = std::clock();
    const auto wall = [](auto d) { return std::chrono::duration<double, std::micro>(d).count() / kCalls; };
    const auto cpu = [](std::clock_t d) { return 1e6 * static_cast<double>(d) / CLOCKS_PER_SEC / kCalls; };
    std::printf("own thread, %zu MiB stack: %8.2f us wall, %8.2f us CPU per call\n",
                zorvan::thread::kAnalysisStackBytes >> 20, wall(own - start), cpu(cpu_own - cpu_start));
    std::printf("plain call:              %8.2f us wall, %8.2f us CPU per call\n", wall(plain - own),
                cpu(cpu_plain - cpu_own));
    return sink == 2 * kCalls ? 0 : 1;
}
