#include "released_memory.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace morv::testing {
namespace {

constexpr std::size_t kMaxSecrets = 4;
constexpr std::size_t kMaxSecretLength = 256;

// Plain static storage: the watch must not allocate what it watches.
struct Secret {
    std::array<char, kMaxSecretLength> bytes;
    std::size_t length;
};
std::array<Secret, kMaxSecrets> secrets;
std::size_t secret_count = 0;
std::atomic<bool> armed{false};
std::atomic<int> holding{0};
std::atomic<long> released{0};

void inspect(const void* block, std::size_t size) noexcept {
    if (!armed.load(std::memory_order_acquire)) return;
    ++released;
    for (std::size_t i = 0; i < secret_count; ++i) {
        if (::memmem(block, size, secrets[i].bytes.data(), secrets[i].length) != nullptr) {
            ++holding;
            return;
        }
    }
}

void* allocate(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void release(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    inspect(block, size);
    std::free(block);
}

void release(void* block) noexcept {
    if (block != nullptr) release(block, ::malloc_usable_size(block));
}

}  // namespace

ReleasedMemoryWatch::ReleasedMemoryWatch(std::initializer_list<std::string_view> watched) {
    if (armed.load() || watched.size() > kMaxSecrets) throw std::logic_error("one watch, at most four secrets");
    secret_count = 0;
    for (const std::string_view secret : watched) {
        if (secret.empty() || secret.size() > kMaxSecretLength) throw std::logic_error("secret length");
        std::copy(secret.begin(), secret.end(), secrets[secret_count].bytes.begin());
        secrets[secret_count++].length = secret.size();
    }
    holding = 0;
    released = 0;
    armed.store(true, std::memory_order_release);
}

ReleasedMemoryWatch::~ReleasedMemoryWatch() { armed.store(false, std::memory_order_release); }

int ReleasedMemoryWatch::blocks_holding_a_secret() const { return holding.load(); }
long ReleasedMemoryWatch::blocks_released() const { return released.load(); }

}  // namespace morv::testing

void* operator new(std::size_t size) { return morv::testing::allocate(size); }
void* operator new[](std::size_t size) { return morv::testing::allocate(size); }
void operator delete(void* block) noexcept { morv::testing::release(block); }
void operator delete[](void* block) noexcept { morv::testing::release(block); }
void operator delete(void* block, std::size_t size) noexcept { morv::testing::release(block, size); }
void operator delete[](void* block, std::size_t size) noexcept { morv::testing::release(block, size); }
