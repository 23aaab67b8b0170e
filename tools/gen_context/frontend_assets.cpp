#include "frontend_assets.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include <brotli/encode.h>

#include "common/crypto.h"
#include "common/unrecoverable.h"

namespace morv::gen {
namespace {

Result<std::string> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string sha256_hash_source(std::string_view content) {
    const auto digest = sha256(content);
    return "'sha256-" + base64_encode(digest) + "'";
}

std::vector<std::uint8_t> brotli_compress(std::string_view content) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(content.size()));
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                               reinterpret_cast<const std::uint8_t*>(content.data()), &size, out.data())) {
        unrecoverable("Brotli compression failed");
    }
    out.resize(size);
    return out;
}

Result<BuiltFrontend> build_frontend(const std::filesystem::path& folder, const Substitutions& settings) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    if (files.empty()) return fail("the frontend folder " + folder.string() + " has no files");

    BuiltFrontend frontend;
    for (const auto& file : files) {
        auto raw = read_file(file);
        if (!raw) return raw.failure();
        auto content = settings.apply(*raw);
        if (!content) return fail(file.string() + ": " + content.message());

        std::string key = "/";
        key += file.lexically_relative(folder).generic_string();
        if (key.ends_with(".js")) frontend.script_hashes.push_back(sha256_hash_source(*content));
        if (key.ends_with(".html")) frontend.page_script_hashes.emplace(key, std::vector<std::string>{});
        frontend.assets.push_back({key, *content, brotli_compress(*content)});
    }
    std::sort(frontend.assets.begin(), frontend.assets.end(),
              [](const BuiltAsset& a, const BuiltAsset& b) { return a.key < b.key; });
    std::sort(frontend.script_hashes.begin(), frontend.script_hashes.end());
    return frontend;
}

}  // namespace morv::gen
