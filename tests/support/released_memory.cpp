/*
 * Searches heap blocks that are about to be released for up to four secrets held in static
 * storage. Constructing a watch fills the table, zeroes the counts and only then arms the flag.
 * The code that releases a block first asks holds_a_watched_secret, then hands the answer to
 * count_released_block. Both do nothing while the flag is off.
 */
#include "released_memory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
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

}  // namespace

bool holds_a_watched_secret(const void* block, std::size_t size) noexcept {
    // This acquire load pairs with the release store in the constructor: a thread that sees the
    // watch armed also sees the filled table.
    if (!armed.load(std::memory_order_acquire)) return false;
    for (std::size_t i = 0; i < secret_count; ++i) {
        if (::memmem(block, size, secrets[i].bytes.data(), secrets[i].length) != nullptr) return true;
    }
    return false;
}

void count_released_block(bool holding_a_secret) noexcept {
    if (!armed.load(std::memory_order_acquire)) return;
    ++released;
    if (holding_a_secret) ++holding;
}

ReleasedMemoryWatch::ReleasedMemoryWatch(std::initializer_list<std::string_view> watched) {
    if (armed.load() || watched.size() > kMaxSecrets) throw std::logic_error("one watch, at most four secrets");
    secret_count = 0;
    for (const std::string_view secret : watched) {
        // An empty secret is refused because memmem finds an empty needle in any block, so every
        // release would count as holding one.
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
