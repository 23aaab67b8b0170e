#include "auth/wiping_allocator.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <sodium.h>

namespace morv {
namespace {

// OpenSSL passes the place of each call, which is not needed here.
void* tls_malloc(std::size_t size, const char*, int) { return wiping_malloc(size); }
void* tls_realloc(void* block, std::size_t size, const char*, int) { return wiping_realloc(block, size); }
void tls_free(void* block, const char*, int) { wiping_free(block); }

}  // namespace

void* wiping_malloc(std::size_t size) noexcept { return std::malloc(size); }

void* wiping_calloc(std::size_t count, std::size_t size) noexcept { return std::calloc(count, size); }

// Blocks come from malloc itself, so a block that a library hands to plain free
// (or that plain malloc made and a library hands here) is still released
// correctly, only not wiped in the first case.
void wiping_free(void* block) noexcept {
    if (block == nullptr) return;
    sodium_memzero(block, ::malloc_usable_size(block));
    std::free(block);
}

void* wiping_realloc(void* block, std::size_t size) noexcept {
    if (block == nullptr) return wiping_malloc(size);
    if (size == 0) {
        wiping_free(block);
        return nullptr;
    }
    const std::size_t usable = ::malloc_usable_size(block);
    if (size <= usable) return block;
    void* moved = wiping_malloc(size);
    if (moved == nullptr) return nullptr;  // the old block stays, as with realloc
    std::memcpy(moved, block, usable);
    wiping_free(block);
    return moved;
}

char* wiping_strdup(const char* text) noexcept {
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(wiping_malloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

WipingAllocators install_wiping_allocators() {
    // OpenSSL first: libcurl's set-up already allocates through it.
    WipingAllocators installed;
    installed.tls_layer = CRYPTO_set_mem_functions(&tls_malloc, &tls_realloc, &tls_free) == 1;
    installed.http_layer = curl_global_init_mem(CURL_GLOBAL_DEFAULT, &wiping_malloc, &wiping_free, &wiping_realloc,
                                                &wiping_strdup, &wiping_calloc) == CURLE_OK;
    return installed;
}

}  // namespace morv
