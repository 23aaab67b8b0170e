// free and realloc of the whole test program, read on their way back to the C
// heap: every library's blocks pass here, not only the program's own. The heap's
// own functions (the C library's, or a sanitizer's that stands in for them) are
// the next definitions after this program's.
#include <dlfcn.h>
#include <malloc.h>

#include <atomic>

#include "released_memory.h"

namespace {

using FreeFunction = void (*)(void*);
using ReallocFunction = void* (*)(void*, std::size_t);

template <class Function>
Function next_definition(std::atomic<Function>& cached, const char* name) noexcept {
    Function found = cached.load(std::memory_order_acquire);
    if (found == nullptr) {
        found = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
        cached.store(found, std::memory_order_release);
    }
    return found;
}

std::atomic<FreeFunction> heap_free{nullptr};
std::atomic<ReallocFunction> heap_realloc{nullptr};

bool held_a_secret(void* block) noexcept {
    return morv::testing::holds_a_watched_secret(block, ::malloc_usable_size(block));
}

}  // namespace

extern "C" void free(void* block) {
    if (block != nullptr) morv::testing::count_released_block(held_a_secret(block));
    next_definition(heap_free, "free")(block);
}

// The old block is read before the heap may move it; it counts as released when
// it moved or was freed.
extern "C" void* realloc(void* block, std::size_t size) {
    const bool holding = block != nullptr && held_a_secret(block);
    void* result = next_definition(heap_realloc, "realloc")(block, size);
    const bool released = block != nullptr && (size == 0 || (result != nullptr && result != block));
    if (released) morv::testing::count_released_block(holding);
    return result;
}
