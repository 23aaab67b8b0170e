// A view of what the program leaves in the heap blocks it gives back.
//
// Linking this replaces the global operator new and delete of the test program:
// every block is taken from malloc, and operator delete reads it before it goes
// back to malloc (which writes its own bookkeeping into freed blocks). While a
// watch is armed, each block that still holds one of its secrets is counted.
// Blocks that libraries free themselves (through free) are not seen.
#pragma once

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

}  // namespace morv::testing
