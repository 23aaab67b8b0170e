/*
 * Checks that secrets leave no trace in freed memory, and that the buffers keep their content
 * through growth, copies and moves. The fixture's watch knows the sample secrets and is asked how
 * many blocks were released and how many still held one of them. Live blocks are inspected
 * directly, up to their capacity.
 */
#include "common/secret.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "released_memory.h"

namespace morv {
namespace {

const std::string kSecret = "refresh-token-0123456789abcdefghijklmnopqrstuvwxyz";
const std::string kOlderSecret = "older secret that the assignment replaces";
// The growth test writes this sequence over and over, so an outgrown block that was not wiped
// would contain it.
const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyz";
const std::string kFilledBytes(8, '\xAB');

// Watches every heap block given back during the test for the secrets above.
class SecretReleaseTest : public ::testing::Test {
protected:
    bool nothing_left() const { return watch_.blocks_holding_a_secret() == 0; }
    long released() const { return watch_.blocks_released(); }

    // The whole block of a live secret, spare capacity included.
    static bool zero_beyond(const unsigned char* data, std::size_t from, std::size_t capacity) {
        // Reading past size() is valid here because the block really has `capacity` bytes, all of
        // them initialised.
        return std::all_of(data + from, data + capacity, [](unsigned char b) { return b == 0; });
    }

private:
    testing::ReleasedMemoryWatch watch_{kSecret, kOlderSecret, kAlphabet, kFilledBytes};
};

TEST_F(SecretReleaseTest, DestructionWipesTheWholeBlock) {
    std::size_t capacity = 0;
    {
        SecretString secret(kSecret);
        capacity = secret.capacity();
        EXPECT_EQ(secret.view(), kSecret);
    }
    EXPECT_EQ(released(), 1);
    // The capacity includes the terminating zero, so it must exceed the length.
    EXPECT_GT(capacity, kSecret.size());
    EXPECT_TRUE(nothing_left());
}

TEST_F(SecretReleaseTest, GrowingWipesEveryOutgrownBlock) {
    SecretString secret;
    for (int i = 0; i < 2000; ++i) secret.push_back(static_cast<char>('a' + i % 26));
    // The blocks grow from 32 bytes to 2048 by doubling, so six are outgrown on the way; the test
    // asks only for three and leaves room for another growth rule.
    EXPECT_GE(released(), 3);
    EXPECT_TRUE(nothing_left());
    EXPECT_EQ(secret.size(), 2000u);
    EXPECT_EQ(secret.view().substr(0, 3), "abc");

    const long before = released();
    secret.reserve(secret.capacity() * 4);
    // One reservation makes one move to a new block, whatever the size.
    EXPECT_EQ(released(), before + 1);
    EXPECT_TRUE(nothing_left());
    // 1998 is 76 times 26 plus 22, so the last two letters are "w" and "x".
    EXPECT_EQ(secret.view().substr(1998), "wx");
}

TEST_F(SecretReleaseTest, MoveLeavesTheSourceEmptyWithoutStorage) {
    SecretString source(kSecret);
    SecretString moved(std::move(source));
    EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move): the state after a move is specified
    EXPECT_EQ(source.capacity(), 0u);
    EXPECT_EQ(moved.view(), kSecret);
    // The move hands over the block itself, so nothing is freed or copied.
    EXPECT_EQ(released(), 0);

    SecretString target(kOlderSecret);
    target = std::move(moved);
    // The one release is the target's former block, holding the older secret.
    EXPECT_EQ(released(), 1);
    EXPECT_TRUE(nothing_left());
    EXPECT_EQ(target.view(), kSecret);
    EXPECT_EQ(moved.capacity(), 0u);  // NOLINT(bugprone-use-after-move)
}

TEST_F(SecretReleaseTest, CopiesAreIndependentAndEachIsWiped) {
    {
        SecretString original(kSecret);
        SecretString copy(original);
        copy.append("-more");
        EXPECT_EQ(original.view(), kSecret);
        EXPECT_EQ(copy.view().substr(0, kSecret.size()), kSecret);
        EXPECT_EQ(copy.view().substr(kSecret.size()), "-more");
        SecretString assigned;
        assigned = original;
        EXPECT_EQ(assigned, original);
    }
    // Three strings end here, each with a block of its own; growing `copy` by "-more" may release
    // one more.
    EXPECT_GE(released(), 3);
    EXPECT_TRUE(nothing_left());
}

TEST_F(SecretReleaseTest, ClearAndShrinkWipeInPlace) {
    SecretString secret(kSecret);
    secret.resize(5);
    EXPECT_EQ(secret.view(), kSecret.substr(0, 5));
    const auto* bytes = reinterpret_cast<const unsigned char*>(secret.data());
    // The pointer taken before stays valid, since shrinking and clearing keep the block.
    EXPECT_TRUE(zero_beyond(bytes, 5, secret.capacity()));

    secret.clear();
    EXPECT_TRUE(secret.empty());
    EXPECT_TRUE(zero_beyond(bytes, 0, secret.capacity()));
    EXPECT_EQ(released(), 0);
}

TEST_F(SecretReleaseTest, SecretBytesShareTheRules) {
    {
        SecretBytes bytes(16);
        EXPECT_TRUE(zero_beyond(bytes.data(), 0, bytes.size()));
        // The fill matches the watched run of 0xAB bytes, so a block freed without wiping would be
        // noticed.
        std::fill(bytes.data(), bytes.data() + bytes.size(), 0xAB);
        const unsigned char more[] = {1, 2, 3};
        bytes.append(more);
        EXPECT_EQ(bytes.size(), 19u);
        EXPECT_EQ(bytes.bytes()[18], 3);
    }
    // One release comes from the append, as 19 bytes and the zero outgrow the first block, and one
    // from the destructor.
    EXPECT_GE(released(), 2);
    EXPECT_TRUE(nothing_left());
}

TEST(SecretString, AppendsItsOwnContent) {
    SecretString text("abc");
    // Each round doubles the text, from 3 bytes to 192. The early rounds fit into the first
    // 32-byte block and later ones grow it, so both ways of appending read from their own buffer.
    for (int i = 0; i < 6; ++i) text.append(text.view());
    EXPECT_EQ(text.size(), 3u * 64);
    EXPECT_EQ(text.view().substr(189), "abc");
}

TEST(SecretString, KeepsATerminatingZero) {
    SecretString empty;
    // Without a block there is no stored zero, so c_str() falls back to a literal.
    EXPECT_STREQ(empty.c_str(), "");
    SecretString text("abc");
    text.append(std::string_view("def\0ghi", 7).substr(0, 3));
    EXPECT_STREQ(text.c_str(), "abcdef");
    // Shrinking wipes "cdef", which puts a zero right after "ab".
    text.resize(2);
    EXPECT_STREQ(text.c_str(), "ab");
}

}  // namespace
}  // namespace morv
