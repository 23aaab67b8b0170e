#include "frontend_assets.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include "test_folder.h"

namespace morv::gen {
namespace {

std::string brotli_decompress(const std::vector<std::uint8_t>& compressed, std::size_t size) {
    std::string out(size, '\0');
    std::size_t decoded = size;
    EXPECT_EQ(BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded,
                                      reinterpret_cast<std::uint8_t*>(out.data())),
              BROTLI_DECODER_RESULT_SUCCESS);
    out.resize(decoded);
    return out;
}

TEST(FrontendAssets, HashSourceIsBase64OfTheSha256Digest) {
    EXPECT_EQ(sha256_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    EXPECT_EQ(sha256_hash_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    EXPECT_EQ(sha256_hash_source("console.log(1);").size(), 53u);
}

TEST(FrontendAssets, BuildsKeysContentsAndHashesFromTheFolder) {
    TestFolder folder;
    folder.write("index.html", "<footer>на @HOST@.</footer>");
    folder.write("control.js", "invoke(\"auth_status\");");
    folder.write("img/logo.svg", "<svg/>");
    Substitutions settings;
    settings.set("HOST", "downloads.example");

    auto frontend = build_frontend(folder.root(), settings);
    ASSERT_TRUE(frontend.ok()) << frontend.message();
    std::vector<std::string> keys;
    for (const auto& asset : frontend->assets) {
        keys.push_back(asset.key);
        EXPECT_EQ(brotli_decompress(asset.compressed, asset.content.size() + 16), asset.content) << asset.key;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"/control.js", "/img/logo.svg", "/index.html"}));
    EXPECT_EQ(frontend->assets[2].content, "<footer>на downloads.example.</footer>");
    EXPECT_EQ(frontend->script_hashes, std::vector<std::string>{sha256_hash_source("invoke(\"auth_status\");")});
    ASSERT_EQ(frontend->page_script_hashes.size(), 1u);
    EXPECT_TRUE(frontend->page_script_hashes.at("/index.html").empty());
}

TEST(FrontendAssets, UnknownPlaceholderFailsTheBuild) {
    TestFolder folder;
    folder.write("index.html", "<footer>@DOWNLOADS_HOST@</footer>");
    EXPECT_FALSE(build_frontend(folder.root(), Substitutions{}).ok());
}

}  // namespace
}  // namespace morv::gen
