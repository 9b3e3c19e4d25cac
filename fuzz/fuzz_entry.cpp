// The libFuzzer entry of one fuzz target, chosen at build time by defining
// ZORVAN_FUZZ_TARGET; without it (the replay driver) every target runs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_targets.hpp"

#ifndef ZORVAN_FUZZ_TARGET
#define ZORVAN_FUZZ_TARGET fuzz_all
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ZORVAN_FUZZ_TARGET(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
