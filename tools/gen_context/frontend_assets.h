// The frontend folder as the asset table stores it: each file with its build
// settings substituted and compressed with Brotli, and the policy's hashes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "substitutions.h"

namespace morv::gen {

struct BuiltAsset {
    std::string key;      // "/" and the path inside the folder
    std::string content;  // as served
    std::vector<std::uint8_t> compressed;
};

struct BuiltFrontend {
    std::vector<BuiltAsset> assets;  // by key
    // The hash source of every script file, for every page.
    std::vector<std::string> script_hashes;
    // Every page, with the hashes of its own inline scripts: none, since the
    // policy admits no inline script.
    std::map<std::string, std::vector<std::string>> page_script_hashes;
};

Result<BuiltFrontend> build_frontend(const std::filesystem::path& folder, const Substitutions& settings);

// "'sha256-" + base64 of the SHA-256 digest + "'".
std::string sha256_hash_source(std::string_view content);

// Brotli at its highest quality.
std::vector<std::uint8_t> brotli_compress(std::string_view content);

}  // namespace morv::gen
