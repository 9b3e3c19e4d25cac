#include "platform/gitignore/block_pool.hpp"

#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define ZORVAN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORVAN_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(ZORVAN_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace zorvan::gitignore {
namespace {

// Under AddressSanitizer a kept block is poisoned: a use of a rule set's
// memory after the set is gone is still reported, as for freed memory.
void poison(void* at, std::size_t bytes) {
#if defined(ZORVAN_ADDRESS_SANITIZER)
    ASAN_POISON_MEMORY_REGION(at, bytes);
#else
    (void)at;
    (void)bytes;
#endif
}

void unpoison(void* at, std::size_t bytes) {
#if defined(ZORVAN_ADDRESS_SANITIZER)
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#else
    (void)at;
    (void)bytes;
#endif
}

// Each block starts with a header telling its usable size.
struct alignas(std::max_align_t) Header {
    std::size_t capacity = 0;
};

struct Pool {
    Pool() { kept.reserve(kPoolBlocks + 1); }  // room made once: giving back never allocates
    std::mutex mutex;
    std::vector<Header*> kept;  // most recently given back last
    std::size_t bytes = 0;
};

// Never destroyed: rule sets may be destroyed after static destructors ran.
Pool& pool() {
    static Pool* const instance = new Pool;
    return *instance;
}

void free_block(Header* header) noexcept {
    unpoison(header + 1, header->capacity);
    ::operator delete(header);
}

}  // namespace

void* take_block(std::size_t bytes) {
    {
        Pool& p = pool();
        const std::lock_guard<std::mutex> lock(p.mutex);
        // The smallest kept block that fits without wasting more than
        // three quarters of itself.
        auto best = p.kept.end();
        for (auto it = p.kept.begin(); it != p.kept.end(); ++it) {
            const std::size_t capacity = (*it)->capacity;
            if (capacity >= bytes && capacity / 4 <= bytes && (best == p.kept.end() || capacity < (*best)->capacity)) {
                best = it;
            }
        }
        if (best != p.kept.end()) {
            Header* header = *best;
            p.kept.erase(best);
            p.bytes -= header->capacity;
            unpoison(header + 1, header->capacity);
            return header + 1;
        }
    }
    // Whole pages, so that a block given back fits a little more next time.
    const std::size_t capacity = (bytes + 4095) / 4096 * 4096;
    auto* header = static_cast<Header*>(::operator new(sizeof(Header) + capacity));
    header->capacity = capacity;
    return header + 1;
}

void give_block(void* block) noexcept {
    Header* header = static_cast<Header*>(block) - 1;
    if (header->capacity > kPoolBytes) {
        free_block(header);
        return;
    }
    Pool& p = pool();
    const std::lock_guard<std::mutex> lock(p.mutex);
    poison(header + 1, header->capacity);
    p.kept.push_back(header);
    p.bytes += header->capacity;
    // Past either bound the oldest go first.
    std::size_t drop = 0;
    while (drop < p.kept.size() && (p.bytes > kPoolBytes || p.kept.size() - drop > kPoolBlocks)) {
        p.bytes -= p.kept[drop]->capacity;
        free_block(p.kept[drop]);
        ++drop;
    }
    p.kept.erase(p.kept.begin(), p.kept.begin() + static_cast<std::ptrdiff_t>(drop));
}

std::size_t pooled_bytes() {
    Pool& p = pool();
    const std::lock_guard<std::mutex> lock(p.mutex);
    return p.bytes;
}

}  // namespace zorvan::gitignore
