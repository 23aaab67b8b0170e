// Buffers for secrets. Their whole reserved storage is overwritten with zero
// bytes (writes the compiler may not remove) before it is given back: on
// destruction, on move-from, on clear and when the buffer grows into a new block.
// Bytes beyond the content are always zero, so a terminating zero follows the
// content whenever storage exists.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

namespace morv {

// Owns one heap block; the engine of SecretString and SecretBytes.
class SecretBlock {
public:
    SecretBlock() noexcept = default;
    SecretBlock(const SecretBlock& other);
    SecretBlock(SecretBlock&& other) noexcept;
    SecretBlock& operator=(const SecretBlock& other);
    SecretBlock& operator=(SecretBlock&& other) noexcept;
    ~SecretBlock();

    unsigned char* data() noexcept { return data_; }
    const unsigned char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }

    // Room for `count` bytes of content (and the terminating zero after them).
    void reserve(std::size_t count);
    void append(const unsigned char* bytes, std::size_t count);
    // Grows with zero bytes, or shrinks and wipes the bytes beyond the new size.
    void resize(std::size_t count);
    // Wipes the content and keeps the block.
    void clear() noexcept;
    // Wipes and gives back the block.
    void release() noexcept;

private:
    void move_into_block(std::size_t capacity, const unsigned char* bytes, std::size_t count);

    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // bytes of the block, always more than size_ when a block exists
};

// Secret text, usually UTF-8.
class SecretString {
public:
    SecretString() noexcept = default;
    explicit SecretString(std::string_view text) { append(text); }

    std::string_view view() const noexcept {
        return {reinterpret_cast<const char*>(block_.data()), block_.size()};
    }
    const char* c_str() const noexcept {
        return block_.data() ? reinterpret_cast<const char*>(block_.data()) : "";
    }
    // Writable for size() bytes; grow with append or resize.
    char* data() noexcept { return reinterpret_cast<char*>(block_.data()); }
    std::size_t size() const noexcept { return block_.size(); }
    bool empty() const noexcept { return block_.size() == 0; }
    std::size_t capacity() const noexcept { return block_.capacity(); }

    void append(std::string_view text) {
        block_.append(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
    void push_back(char c) { append(std::string_view(&c, 1)); }
    void reserve(std::size_t count) { block_.reserve(count); }
    void resize(std::size_t count) { block_.resize(count); }
    void clear() noexcept { block_.clear(); }

    friend bool operator==(const SecretString& a, const SecretString& b) noexcept {
        return a.view() == b.view();
    }

private:
    SecretBlock block_;
};

// Secret bytes.
class SecretBytes {
public:
    SecretBytes() noexcept = default;
    explicit SecretBytes(std::size_t count) { resize(count); }

    std::span<const unsigned char> bytes() const noexcept { return {block_.data(), block_.size()}; }
    // Writable for size() bytes; grow with append or resize.
    unsigned char* data() noexcept { return block_.data(); }
    const unsigned char* data() const noexcept { return block_.data(); }
    std::size_t size() const noexcept { return block_.size(); }
    bool empty() const noexcept { return block_.size() == 0; }
    std::size_t capacity() const noexcept { return block_.capacity(); }

    void append(std::span<const unsigned char> bytes) { block_.append(bytes.data(), bytes.size()); }
    void reserve(std::size_t count) { block_.reserve(count); }
    void resize(std::size_t count) { block_.resize(count); }
    void clear() noexcept { block_.clear(); }

    friend bool operator==(const SecretBytes& a, const SecretBytes& b) noexcept {
        return std::ranges::equal(a.bytes(), b.bytes());
    }

private:
    SecretBlock block_;
};

}  // namespace morv
