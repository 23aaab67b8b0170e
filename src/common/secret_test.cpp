#include "common/secret.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace morv {
namespace {

// Records every block of secret storage as it is given back.
class SecretReleaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        released().clear();
        set_secret_release_observer(&observe);
    }
    void TearDown() override { set_secret_release_observer(nullptr); }

    static std::vector<std::vector<unsigned char>>& released() {
        static std::vector<std::vector<unsigned char>> blocks;
        return blocks;
    }

    static bool all_released_zero() {
        return std::ranges::all_of(released(), [](const auto& block) {
            return std::ranges::all_of(block, [](unsigned char b) { return b == 0; });
        });
    }

    // The whole block of a live secret, spare capacity included.
    static bool zero_beyond(const unsigned char* data, std::size_t from, std::size_t capacity) {
        return std::all_of(data + from, data + capacity, [](unsigned char b) { return b == 0; });
    }

private:
    static void observe(const unsigned char* block, std::size_t size) {
        released().emplace_back(block, block + size);
    }
};

const std::string kSecret = "refresh-token-0123456789abcdefghijklmnopqrstuvwxyz";

TEST_F(SecretReleaseTest, DestructionWipesTheWholeBlock) {
    std::size_t capacity = 0;
    {
        SecretString secret(kSecret);
        capacity = secret.capacity();
        EXPECT_EQ(secret.view(), kSecret);
    }
    ASSERT_EQ(released().size(), 1u);
    EXPECT_EQ(released()[0].size(), capacity);
    EXPECT_GT(capacity, kSecret.size());
    EXPECT_TRUE(all_released_zero());
}

TEST_F(SecretReleaseTest, GrowingWipesEveryOutgrownBlock) {
    SecretString secret;
    for (int i = 0; i < 2000; ++i) secret.push_back(static_cast<char>('a' + i % 26));
    EXPECT_GE(released().size(), 3u);
    EXPECT_TRUE(all_released_zero());
    EXPECT_EQ(secret.size(), 2000u);
    EXPECT_EQ(secret.view().substr(0, 3), "abc");

    released().clear();
    secret.reserve(secret.capacity() * 4);
    ASSERT_EQ(released().size(), 1u);
    EXPECT_TRUE(all_released_zero());
    EXPECT_EQ(secret.view().substr(1998), "wx");
}

TEST_F(SecretReleaseTest, MoveLeavesTheSourceEmptyWithoutStorage) {
    SecretString source(kSecret);
    SecretString moved(std::move(source));
    EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move): the state after a move is specified
    EXPECT_EQ(source.capacity(), 0u);
    EXPECT_EQ(moved.view(), kSecret);
    EXPECT_TRUE(released().empty());

    SecretString target("older secret that the assignment replaces");
    target = std::move(moved);
    ASSERT_EQ(released().size(), 1u);
    EXPECT_TRUE(all_released_zero());
    EXPECT_EQ(target.view(), kSecret);
    EXPECT_EQ(moved.capacity(), 0u);  // NOLINT(bugprone-use-after-move)
}

TEST_F(SecretReleaseTest, CopiesAreIndependentAndEachIsWiped) {
    {
        SecretString original(kSecret);
        SecretString copy(original);
        copy.append("-more");
        EXPECT_EQ(original.view(), kSecret);
        EXPECT_EQ(copy.view(), kSecret + "-more");
        SecretString assigned;
        assigned = original;
        EXPECT_EQ(assigned, original);
    }
    EXPECT_GE(released().size(), 3u);
    EXPECT_TRUE(all_released_zero());
}

TEST_F(SecretReleaseTest, ClearAndShrinkWipeInPlace) {
    SecretString secret(kSecret);
    secret.resize(5);
    EXPECT_EQ(secret.view(), kSecret.substr(0, 5));
    const auto* bytes = reinterpret_cast<const unsigned char*>(secret.data());
    EXPECT_TRUE(zero_beyond(bytes, 5, secret.capacity()));

    secret.clear();
    EXPECT_TRUE(secret.empty());
    EXPECT_TRUE(zero_beyond(bytes, 0, secret.capacity()));
    EXPECT_TRUE(released().empty());
}

TEST_F(SecretReleaseTest, SecretBytesShareTheRules) {
    {
        SecretBytes bytes(16);
        EXPECT_TRUE(zero_beyond(bytes.data(), 0, bytes.size()));
        std::fill(bytes.data(), bytes.data() + bytes.size(), 0xAB);
        const unsigned char more[] = {1, 2, 3};
        bytes.append(more);
        EXPECT_EQ(bytes.size(), 19u);
        EXPECT_EQ(bytes.bytes()[18], 3);
    }
    EXPECT_FALSE(released().empty());
    EXPECT_TRUE(all_released_zero());
}

TEST(SecretString, AppendsItsOwnContent) {
    SecretString text("abc");
    for (int i = 0; i < 6; ++i) text.append(text.view());
    EXPECT_EQ(text.size(), 3u * 64);
    EXPECT_EQ(text.view().substr(189), "abc");
}

TEST(SecretString, KeepsATerminatingZero) {
    SecretString empty;
    EXPECT_STREQ(empty.c_str(), "");
    SecretString text("abc");
    text.append(std::string_view("def\0ghi", 7).substr(0, 3));
    EXPECT_STREQ(text.c_str(), "abcdef");
    text.resize(2);
    EXPECT_STREQ(text.c_str(), "ab");
}

}  // namespace
}  // namespace morv
