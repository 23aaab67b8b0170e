/*
 * Checks the JSON writers against exact expected bytes, since order, spacing and escaping are all
 * part of their result. The secret-holding writers are also compared with write_json, which must
 * give the same text for the same content, and escaped strings are read back with read_json_value.
 * The last test watches released heap memory to see that a token written through the object writer
 * leaves no copy there.
 */
#include "common/json_write.h"

#include <gtest/gtest.h>

#include "released_memory.h"

#include "common/json_read.h"
#include "common/unrecoverable.h"

namespace morv {
namespace {

TEST(WriteJson, CompactWithKeysInAscendingByteOrder) {
    // The keys are assigned out of order, so the sorted result cannot come from the order of
    // insertion.
    nlohmann::json body;
    body["redirect_uri"] = "http://127.0.0.1:4711/callback";
    body["code_verifier"] = "v";
    body["code"] = "c";
    body["client_id"] = "desktop";
    EXPECT_EQ(write_json(body),
              R"({"client_id":"desktop","code":"c","code_verifier":"v","redirect_uri":"http://127.0.0.1:4711/callback"})");

    // Byte order: capitals before small letters, UTF-8 after ASCII.
    const nlohmann::json keys = {{"\xC3\xA9", 1}, {"b", 2}, {"B", 3}, {"a", {{"z", nullptr}, {"y", true}}}};
    EXPECT_EQ(write_json(keys), "{\"B\":3,\"a\":{\"y\":true,\"z\":null},\"b\":2,\"\xC3\xA9\":1}");
    EXPECT_EQ(write_json(nlohmann::json::object()), "{}");
}

TEST(WriteJson, WritesUtf8AndNeverThrowsOnInvalidText) {
    EXPECT_EQ(write_json({{"event", "\xD0\x9F\xD1\x80\xD0\xB8"}}), "{\"event\":\"\xD0\x9F\xD1\x80\xD0\xB8\"}");
    // The literal is split because a hex escape takes every hex digit that follows, and b would be
    // read as part of it.
    EXPECT_EQ(write_json("a\xFF" "b"), "\"a\xEF\xBF\xBD" "b\"");
}

struct EscapeCase {
    std::string_view text;
    std::string_view json;
};

// The entry with the zero byte gives its length, as the view would otherwise be empty. 0x7f is not
// among the characters JSON requires to be escaped and stays as it is. The last entry is an
// encoded surrogate, invalid in UTF-8, and gives one replacement character for each of its three
// bytes.
const EscapeCase kEscapes[] = {
    {"", R"("")"},
    {"plain", R"("plain")"},
    {"q\"b\\s/", R"("q\"b\\s/")"},
    {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
    {std::string_view("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
    {"\x7f", "\"\x7f\""},
    {"\xD0\x9F \xE2\x80\xA8 \xF0\x9F\x98\x80", "\"\xD0\x9F \xE2\x80\xA8 \xF0\x9F\x98\x80\""},
    {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
    {"\xC3", "\"\xEF\xBF\xBD\""},
    {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
};

TEST(AppendJsonString, EscapesAsJsonRequires) {
    for (const auto& c : kEscapes) {
        SecretString out;
        append_json_string(out, c.text);
        EXPECT_EQ(out.view(), c.json);
        // The same text as the general writer gives, and it reads back.
        EXPECT_EQ(out.view(), write_json(std::string(c.text)));
        // Matching the other writer is not enough if both were wrong, so a strict reader must also
        // accept the result.
        ASSERT_TRUE(read_json_value(out.view())) << c.json;
    }
}

TEST(WriteSortedTextObject, SortsWhateverTheOrderGiven) {
    const SecretString body = write_sorted_text_object(
        {{"redirect_uri", "http://127.0.0.1:4711/callback"}, {"code_verifier", "v\"1"}, {"code", "c"},
         {"client_id", "desktop"}});
    const nlohmann::json same = {{"redirect_uri", "http://127.0.0.1:4711/callback"},
                                 {"code_verifier", "v\"1"},
                                 {"code", "c"},
                                 {"client_id", "desktop"}};
    EXPECT_EQ(body.view(), write_json(same));
    EXPECT_EQ(write_sorted_text_object({}).view(), "{}");
    // The two "a" keys are given apart from each other, so they are caught only because sorting
    // brings them together.
    EXPECT_THROW(write_sorted_text_object({{"a", "1"}, {"b", "2"}, {"a", "3"}}), UnrecoverableError);
}

TEST(JsonObjectWriter, KeepsTheOrderOfTheCalls) {
    // The unnamed writer lives until the end of the whole statement, so the references returned
    // along the chain stay valid until finish has handed over the text.
    const SecretString stored = JsonObjectWriter()
                                    .text("origin", "https://account.example:18443")
                                    .text("user_id", "user-1")
                                    .text("refresh_token", "R-token")
                                    .unsigned_integer("expires", 18446744073709551615u)
                                    .finish();
    EXPECT_EQ(stored.view(),
              R"({"origin":"https://account.example:18443","user_id":"user-1","refresh_token":"R-token",)"
              R"("expires":18446744073709551615})");

    const std::string status = JsonObjectWriter()
                                   .text("state", "signed_out")
                                   .boolean("busy", false)
                                   .null("user_id")
                                   .boolean("enabled", true)
                                   .unsigned_integer("zero", 0)
                                   .raw("nested", R"({"a":1})")
                                   .text("message", "\xD0\x92\xD1\x85\xD0\xBE\xD0\xB4 \"OK\"")
                                   .finish_text();
    EXPECT_EQ(status,
              "{\"state\":\"signed_out\",\"busy\":false,\"user_id\":null,\"enabled\":true,\"zero\":0,"
              "\"nested\":{\"a\":1},\"message\":\"\xD0\x92\xD1\x85\xD0\xBE\xD0\xB4 \\\"OK\\\"\"}");
    // An object without members must still get both of its braces.
    EXPECT_EQ(JsonObjectWriter().finish_text(), "{}");
}

TEST(JsonObjectWriter, LeavesNoUnwipedCopyInItsOwnStorage) {
    const std::string token(43, 'S');
    std::string text;
    {
        testing::ReleasedMemoryWatch watch{token};
        {
            SecretString stored = JsonObjectWriter().text("user_id", "user-1").text("refresh_token", token).finish();
            // This plain copy is declared outside the watch's scope and outlives it, so its own
            // block is not counted as a leak.
            text = std::string(stored.view());
        }
        // Shows that the watch saw some memory released; otherwise a count of zero secrets would
        // mean nothing.
        EXPECT_GT(watch.blocks_released(), 0);
        EXPECT_EQ(watch.blocks_holding_a_secret(), 0);
    }
    // Confirms that the token really was in the output, so the memory check had something to find.
    EXPECT_NE(text.find(token), std::string::npos);
}

}  // namespace
}  // namespace morv
