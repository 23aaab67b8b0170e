// Every block of the whole test program read on its way back to the C heap,
// through free or a realloc that moves it: every library's blocks, not only the
// program's own.
#include <malloc.h>

#include "released_memory.h"

namespace {

bool held_a_secret(const volatile void* block) noexcept {
    void* plain = const_cast<void*>(block);
    return morv::testing::holds_a_watched_secret(plain, ::malloc_usable_size(plain));
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// The sanitizer owns the heap and reports each block before it releases it, the
// old block of a moving realloc included. Its runtime has the function; the
// compiler ships no header that declares it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*, std::size_t),
                                                         void (*on_free)(const volatile void*));

namespace {

void on_malloc(const volatile void*, std::size_t) {}
void on_free(const volatile void* block) { morv::testing::count_released_block(held_a_secret(block)); }

[[gnu::constructor]] void watch_the_sanitizers_heap() { __sanitizer_install_malloc_and_free_hooks(&on_malloc, &on_free); }

}  // namespace

#else

// free and realloc of this program stand before the C library's, for every
// caller; the C library's own are reached by their internal names.
extern "C" void __libc_free(void* block);
extern "C" void* __libc_realloc(void* block, std::size_t size);

extern "C" void free(void* block) {
    if (block != nullptr) morv::testing::count_released_block(held_a_secret(block));
    __libc_free(block);
}

// The old block is read before the heap may move it; it counts as released when
// it moved or was freed.
extern "C" void* realloc(void* block, std::size_t size) {
    const bool holding = block != nullptr && held_a_secret(block);
    void* result = __libc_realloc(block, size);
    const bool released = block != nullptr && (size == 0 || (result != nullptr && result != block));
    if (released) morv::testing::count_released_block(holding);
    return result;
}

#endif
