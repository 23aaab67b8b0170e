// A view of what the program leaves in the heap blocks it gives back.
//
// A test program links one of two ways of seeing a block just before it goes
// back to malloc (which writes its own bookkeeping into freed blocks):
// - morv_released_memory replaces the global operator new and delete: every
//   block is taken from malloc, and operator delete reads it. Blocks that
//   libraries free themselves (through free) are not seen.
// - morv_released_heap interposes free and realloc for the whole process (in a
//   sanitizer build it hooks the sanitizer's heap instead), the libraries' own
//   calls included; realloc's old block is read when it moves.
// While a watch is armed, each block that still holds one of its secrets is
// counted.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace morv::testing {

// Counts the released blocks that hold any of `secrets` while it lives. One watch
// at a time.
class ReleasedMemoryWatch {
public:
    ReleasedMemoryWatch(std::initializer_list<std::string_view> secrets);
    ReleasedMemoryWatch(const ReleasedMemoryWatch&) = delete;
    ReleasedMemoryWatch& operator=(const ReleasedMemoryWatch&) = delete;
    ~ReleasedMemoryWatch();

    // Blocks released so far that held a secret.
    int blocks_holding_a_secret() const;
    // Blocks released so far, of any content.
    long blocks_released() const;
};

// Whether `block` of `size` bytes holds a secret of the armed watch; false while
// none is armed.
bool holds_a_watched_secret(const void* block, std::size_t size) noexcept;
// Counts one block given back, holding a secret or not, while a watch is armed.
void count_released_block(bool holding_a_secret) noexcept;

}  // namespace morv::testing
