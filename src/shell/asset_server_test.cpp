#include "shell/asset_server.h"

#include <brotli/encode.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace morv {
namespace {

constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; "
    "connect-src morvcmd: http://morvcmd.localhost https://morvcmd.localhost; "
    "object-src 'none'; base-uri 'none'; frame-src 'none'; frame-ancestors 'none'";
constexpr std::string_view kScriptHash = "'sha256-Zm9yIHRlc3RzIG9ubHk6IG5vdCBhIHJlYWwgaGFzaCE='";
constexpr std::string_view kIndexPage = "<!doctype html><title>MORV</title><script src=\"control.js\"></script>";

std::vector<std::uint8_t> brotli(std::string_view text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
    std::size_t size = out.size();
    const bool done = BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                            reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    EXPECT_TRUE(done);
    out.resize(size);
    return out;
}

std::string text_of(const std::vector<std::uint8_t>& body) { return {body.begin(), body.end()}; }

// A context whose assets are compressed when the test starts; the compressed bytes
// live as long as the fixture.
class AssetServerTest : public ::testing::Test {
protected:
    AssetServerTest() {
        context_.content_security_policy = std::string(kPolicy);
        context_.assets.script_hashes = {std::string(kScriptHash)};
        context_.assets.page_script_hashes["/index.html"] = {};
        add("/index.html", kIndexPage);
        add("/style.css", "body { margin: 0; }");
        add("/control.js", "document.title = 'MORV';");
    }

    void add(std::string key, std::string_view text) { add_bytes(std::move(key), brotli(text)); }

    void add_bytes(std::string key, std::vector<std::uint8_t> stored) {
        const std::vector<std::uint8_t>& kept = stored_.emplace_back(std::move(stored));
        context_.assets.assets.push_back(EmbeddedAsset{std::move(key), kept});
    }

    std::optional<AssetResponse> serve(std::string_view path) const { return serve_asset(context_, path); }

    AppContext context_;

private:
    std::deque<std::vector<std::uint8_t>> stored_;
};

std::string index_policy() {
    return "default-src 'self'; script-src 'self' " + std::string(kScriptHash) +
           "; style-src 'self'; connect-src morvcmd: http://morvcmd.localhost https://morvcmd.localhost; "
           "object-src 'none'; base-uri 'none'; frame-src 'none'; frame-ancestors 'none'";
}

TEST_F(AssetServerTest, ServesTheControlPageWithItsPolicyForTheRootAndUnknownPaths) {
    for (std::string_view path : {"/", "", "/index.html", "index.html", "/index", "/index.html/", "/nope",
                                  "/nope/deeper", "//"}) {
        std::optional<AssetResponse> response = serve(path);
        ASSERT_TRUE(response.has_value()) << path;
        EXPECT_EQ(text_of(response->body), kIndexPage) << path;
        EXPECT_EQ(response->content_type, "text/html") << path;
        EXPECT_EQ(response->content_security_policy, index_policy()) << path;
    }
}

TEST_F(AssetServerTest, ServesOtherAssetsWithoutAPolicy) {
    struct Case {
        std::string_view path;
        std::string_view body;
        std::string_view type;
    };
    for (const Case& c : {Case{"/style.css", "body { margin: 0; }", "text/css"},
                          Case{"/control.js", "document.title = 'MORV';", "text/javascript"},
                          Case{"/style.css/", "body { margin: 0; }", "text/css"},
                          Case{"/%73tyle%2Ecss", "body { margin: 0; }", "text/css"}}) {
        std::optional<AssetResponse> response = serve(c.path);
        ASSERT_TRUE(response.has_value()) << c.path;
        EXPECT_EQ(text_of(response->body), c.body) << c.path;
        EXPECT_EQ(response->content_type, c.type) << c.path;
        EXPECT_FALSE(response->content_security_policy.has_value()) << c.path;
    }
}

TEST_F(AssetServerTest, TriesTheHtmlAndIndexFormsBeforeTheControlPage) {
    add("/about.html", "about");
    add("/docs/index.html", "docs");
    add("/docs.css", "docs style");
    EXPECT_EQ(text_of(serve("/about")->body), "about");
    EXPECT_EQ(text_of(serve("/docs")->body), "docs");
    EXPECT_EQ(text_of(serve("/docs/")->body), "docs");
    EXPECT_EQ(text_of(serve("/docs.css")->body), "docs style");
    EXPECT_TRUE(serve("/about")->content_security_policy.has_value());
}

TEST_F(AssetServerTest, DecodesPercentEscapesAndReplacesInvalidUtf8) {
    add("/отчёт.json", "{}");
    add("/\xEF\xBF\xBD.png", "picture");
    std::optional<AssetResponse> report = serve("/%D0%BE%D1%82%D1%87%D1%91%D1%82.json");
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(text_of(report->body), "{}");
    EXPECT_EQ(report->content_type, "application/json");

    std::optional<AssetResponse> replaced = serve("/%FF.png");
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(text_of(replaced->body), "picture");
    EXPECT_EQ(replaced->content_type, "image/png");
}

TEST_F(AssetServerTest, NamesTheContentTypeByTheKeysExtension) {
    struct Case {
        std::string_view key;
        std::string_view type;
    };
    const Case cases[] = {
        {"/a.svg", "image/svg+xml"},  {"/a.ico", "image/vnd.microsoft.icon"},
        {"/a.woff2", "font/woff2"},   {"/a.txt", "application/octet-stream"},
        {"/LICENSE", "application/octet-stream"}, {"/dir.d/file", "application/octet-stream"},
    };
    for (const Case& c : cases) add(std::string(c.key), "x");
    for (const Case& c : cases) {
        std::optional<AssetResponse> response = serve(c.key);
        ASSERT_TRUE(response.has_value()) << c.key;
        EXPECT_EQ(response->content_type, c.type) << c.key;
    }
}

TEST_F(AssetServerTest, GivesEachNoncePlaceholderAFreshNonceThatThePolicyAdmits) {
    context_.assets.style_hashes = {"'sha256-c3R5bGU='"};
    context_.assets.page_script_hashes["/nonce.html"] = {"'sha256-cGFnZQ=='"};
    add("/nonce.html",
        "<script nonce=\"__MORV_SCRIPT_NONCE__\"></script><script nonce=\"__MORV_SCRIPT_NONCE__\"></script>"
        "<style nonce=\"__MORV_STYLE_NONCE__\"></style>");

    std::optional<AssetResponse> response = serve("/nonce.html");
    ASSERT_TRUE(response.has_value());
    const std::string page = text_of(response->body);
    std::smatch found;
    const std::regex shape(
        "<script nonce=\"([0-9]+)\"></script><script nonce=\"([0-9]+)\"></script>"
        "<style nonce=\"([0-9]+)\"></style>");
    ASSERT_TRUE(std::regex_match(page, found, shape)) << page;
    EXPECT_NE(found[1], found[2]);
    ASSERT_TRUE(response->content_security_policy.has_value());
    EXPECT_EQ(*response->content_security_policy,
              "default-src 'self'; script-src 'self' 'nonce-" + found[1].str() + "' 'nonce-" + found[2].str() +
                  "' " + std::string(kScriptHash) + " 'sha256-cGFnZQ=='; style-src 'self' 'nonce-" +
                  found[3].str() +
                  "' 'sha256-c3R5bGU='; connect-src morvcmd: http://morvcmd.localhost "
                  "https://morvcmd.localhost; object-src 'none'; base-uri 'none'; frame-src 'none'; "
                  "frame-ancestors 'none'");

    const std::string again = text_of(serve("/nonce.html")->body);
    EXPECT_NE(again, page);
}

TEST_F(AssetServerTest, NormalisesTheConfiguredPolicyAndAddsSelfWhereItIsMissing) {
    context_.content_security_policy = "  default-src 'none' ;script-src\thttps://cdn.example  ;; img-src data:;";
    EXPECT_EQ(serve("/")->content_security_policy,
              "default-src 'none'; script-src https://cdn.example 'self' " + std::string(kScriptHash) +
                  "; img-src data:");

    context_.content_security_policy = "default-src 'none'";
    EXPECT_EQ(serve("/")->content_security_policy, "default-src 'none'; script-src 'self' " + std::string(kScriptHash));
}

TEST_F(AssetServerTest, DoesNotServeStoredBytesThatDoNotDecompress) {
    std::vector<std::uint8_t> good = brotli("body { color: red; }");
    std::vector<std::uint8_t> truncated(good.begin(), good.end() - 2);
    std::vector<std::uint8_t> trailing = good;
    trailing.push_back(0x00);
    add_bytes("/garbage.css", {0xde, 0xad, 0xbe, 0xef, 0x01, 0x02});
    add_bytes("/truncated.css", truncated);
    add_bytes("/trailing.css", trailing);
    add_bytes("/empty.css", {});
    for (std::string_view path : {"/garbage.css", "/truncated.css", "/trailing.css", "/empty.css"}) {
        EXPECT_FALSE(serve(path).has_value()) << path;
    }
}

TEST_F(AssetServerTest, ACorruptControlPageLeavesUnknownPathsUnserved) {
    context_.assets.assets.clear();
    add_bytes("/index.html", {0xff, 0xff, 0xff});
    EXPECT_FALSE(serve("/").has_value());
    EXPECT_FALSE(serve("/nope").has_value());
}

TEST_F(AssetServerTest, ATableWithoutAControlPageServesNothingForUnknownPaths) {
    context_.assets.assets.clear();
    add("/style.css", "x");
    EXPECT_FALSE(serve("/nope").has_value());
    EXPECT_TRUE(serve("/style.css").has_value());
}

TEST_F(AssetServerTest, DecompressesLargeAssetsWhole) {
    std::string large;
    for (int i = 0; large.size() < 3'000'000; ++i) large += "line " + std::to_string(i % 97) + "\n";
    add("/large.js", large);
    std::optional<AssetResponse> response = serve("/large.js");
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(text_of(response->body), large);
}

}  // namespace
}  // namespace morv
