// Strict reading of the generator's JSON input files. The readers throw
// InputError; each reader's public function turns it into a failed Result.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace morv::gen {

class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

nlohmann::json load_json_file(const std::filesystem::path& file);

// `value` must be an object with exactly these keys. `where` names it in errors.
const nlohmann::json& object_with_keys(const nlohmann::json& value, std::initializer_list<std::string_view> keys,
                                       const std::string& where);

std::string string_at(const nlohmann::json& object, std::string_view key, const std::string& where);
std::vector<std::string> strings_at(const nlohmann::json& object, std::string_view key, const std::string& where);

}  // namespace morv::gen
