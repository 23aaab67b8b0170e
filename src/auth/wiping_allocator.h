// Heap functions for libcurl and OpenSSL that overwrite every block before it
// goes back to the C heap, so that what passes through the HTTP and TLS layers
// (authorization codes, tokens, the bearer line, decrypted records) is not left
// in freed memory.
#pragma once

#include <cstddef>

namespace morv {

// Which of the two libraries took the functions.
struct WipingAllocators {
    bool tls_layer = false;   // OpenSSL
    bool http_layer = false;  // libcurl
};

// Makes OpenSSL, then libcurl, allocate through the functions below. Call once,
// first in main: OpenSSL takes them only before its first allocation, and
// libcurl only as its first global set-up (a later set-up is counted but keeps
// the functions of the first). A library that refuses keeps its own allocator
// and works as before, only without the wipe.
WipingAllocators install_wiping_allocators();

// malloc, calloc, realloc, free and strdup with the C heap's contract; a block
// is overwritten with zero bytes in all its usable size before it is released,
// and realloc never leaves the old block behind unwiped.
void* wiping_malloc(std::size_t size) noexcept;
void* wiping_calloc(std::size_t count, std::size_t size) noexcept;
void* wiping_realloc(void* block, std::size_t size) noexcept;
void wiping_free(void* block) noexcept;
char* wiping_strdup(const char* text) noexcept;

}  // namespace morv
