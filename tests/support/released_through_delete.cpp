// The global operator new and delete of a test program, read on their way back to malloc.
#include <malloc.h>

#include <cstdlib>
#include <new>

#include "released_memory.h"

namespace morv::testing {
namespace {

void* allocate(std::size_t size) {
    // malloc(0) may return null, which the next line would take for exhausted memory; asking for
    // one byte gives operator new the non-null pointer it owes.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void release(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    count_released_block(holds_a_watched_secret(block, size));
    std::free(block);
}

// Deletes without a size search the whole usable block, which can be longer than the size asked
// for; sized deletes search just the size they are given.
void release(void* block) noexcept {
    if (block != nullptr) release(block, ::malloc_usable_size(block));
}

}  // namespace
}  // namespace morv::testing

void* operator new(std::size_t size) { return morv::testing::allocate(size); }
void* operator new[](std::size_t size) { return morv::testing::allocate(size); }
void operator delete(void* block) noexcept { morv::testing::release(block); }
void operator delete[](void* block) noexcept { morv::testing::release(block); }
void operator delete(void* block, std::size_t size) noexcept { morv::testing::release(block, size); }
void operator delete[](void* block, std::size_t size) noexcept { morv::testing::release(block, size); }
