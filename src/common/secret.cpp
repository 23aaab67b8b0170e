/*
 * Manages the heap block behind the secret buffers, wiping it before it is freed. Growth never
 * reallocates in place: a new block is filled, then move assignment releases the old one through
 * release(). Zero bytes beyond the content are an invariant that growth, shrinking and clearing
 * all keep, and both the terminating zero and resize() rely on it.
 */
#include "common/secret.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include <sodium.h>

namespace morv {
namespace {

constexpr std::size_t kMinimumCapacity = 32;

unsigned char* allocate_block(std::size_t capacity) {
    // The trailing parentheses zero the block, which establishes the zero bytes beyond the
    // content.
    return new unsigned char[capacity]();
}

void free_block(unsigned char* block, std::size_t capacity) noexcept {
    sodium_memzero(block, capacity);
    delete[] block;
}

// Bytes of a block that holds `count` bytes of content and the terminating zero.
std::size_t block_size_for(std::size_t count) {
    // Keeps `count + 1` from overflowing.
    if (count >= std::numeric_limits<std::size_t>::max() / 2) throw std::length_error("secret too long");
    return count + 1;
}

}  // namespace

SecretBlock::SecretBlock(const SecretBlock& other) {
    if (other.data_) append(other.data_, other.size_);
}

SecretBlock::SecretBlock(SecretBlock&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
}

SecretBlock& SecretBlock::operator=(const SecretBlock& other) {
    // The copy is made first, so if its allocation throws, this block keeps its old content.
    if (this != &other) *this = SecretBlock(other);
    return *this;
}

SecretBlock& SecretBlock::operator=(SecretBlock&& other) noexcept {
    if (this != &other) {
        release();
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.size_ = 0;
        other.capacity_ = 0;
    }
    return *this;
}

SecretBlock::~SecretBlock() { release(); }

void SecretBlock::reserve(std::size_t count) {
    const std::size_t needed = block_size_for(count);
    if (needed > capacity_) move_into_block(needed, nullptr, 0);
}

void SecretBlock::append(const unsigned char* bytes, std::size_t count) {
    if (count == 0) return;
    const std::size_t needed = block_size_for(size_ + count);
    if (needed > capacity_) {
        // Doubling keeps repeated small appends cheap. With a full 32-byte block holding 31 bytes,
        // one more byte needs 33, so the new block has 64. A first append of 50 bytes gets exactly
        // 51.
        const std::size_t doubled = capacity_ > needed / 2 ? capacity_ * 2 : needed;
        move_into_block(doubled < kMinimumCapacity ? kMinimumCapacity : doubled, bytes, count);
        return;
    }
    // The target starts past the content, so `bytes` may view this buffer's own content here too.
    std::memcpy(data_ + size_, bytes, count);
    size_ += count;
}

// The old block is wiped and given back only after everything was copied out
// of it, so `bytes` may point into the content.
void SecretBlock::move_into_block(std::size_t capacity, const unsigned char* bytes, std::size_t count) {
    SecretBlock grown;
    grown.data_ = allocate_block(capacity);
    grown.capacity_ = capacity;
    if (size_ > 0) std::memcpy(grown.data_, data_, size_);
    if (count > 0) std::memcpy(grown.data_ + size_, bytes, count);
    grown.size_ = size_ + count;
    *this = std::move(grown);
}

void SecretBlock::resize(std::size_t count) {
    if (count > size_) {
        // The added bytes are already zero, so only the size has to change.
        reserve(count);
    } else if (data_) {
        sodium_memzero(data_ + count, size_ - count);
    }
    size_ = count;
}

void SecretBlock::clear() noexcept {
    // Wipes the full capacity, not just the content.
    if (data_) sodium_memzero(data_, capacity_);
    size_ = 0;
}

void SecretBlock::release() noexcept {
    if (data_) free_block(data_, capacity_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

}  // namespace morv
