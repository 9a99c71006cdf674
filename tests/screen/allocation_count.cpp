/*
 * Replaces the global operator new and delete so that each block handed out raises one shared
 * counter and each block returned lowers it. All the forms here go through allocate() and
 * release(), which keeps malloc() paired with free() and the count balanced.
 */
#include "screen/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialised, so allocations made by other static initialisers before main() are counted
// correctly.
std::atomic<long long> live{0};

void* allocate(std::size_t size) {
    // malloc(0) may return null, but operator new must return a real pointer even for size 0.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void release(void* p) noexcept {
    // Deleting null is legal and was never counted, so it must not lower the count.
    if (!p)
        return;
    live.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

long long liveAllocations() { return live.load(std::memory_order_relaxed); }

// The replaceable forms that take no alignment; the others keep the
// library's own, which neither count nor meet these.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
