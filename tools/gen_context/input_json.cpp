#include "input_json.h"

#include <algorithm>
#include <fstream>

namespace morv::gen {

nlohmann::json load_json_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw InputError("cannot read " + file.string());
    try {
        return nlohmann::json::parse(in);
    } catch (const nlohmann::json::parse_error& error) {
        throw InputError(file.string() + ": " + error.what());
    }
}

const nlohmann::json& object_with_keys(const nlohmann::json& value, std::initializer_list<std::string_view> keys,
                                       const std::string& where) {
    if (!value.is_object()) throw InputError(where + ": must be an object");
    for (const auto& [key, member] : value.items()) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            throw InputError(where + ": unknown key \"" + key + "\"");
        }
    }
    for (std::string_view key : keys) {
        if (!value.contains(key)) throw InputError(where + ": missing key \"" + std::string(key) + "\"");
    }
    return value;
}

std::string string_at(const nlohmann::json& object, std::string_view key, const std::string& where) {
    const auto& member = object.at(key);
    if (!member.is_string()) throw InputError(where + "." + std::string(key) + ": must be a string");
    return member.get<std::string>();
}

std::vector<std::string> strings_at(const nlohmann::json& object, std::string_view key, const std::string& where) {
    const auto& member = object.at(key);
    if (!member.is_array()) throw InputError(where + "." + std::string(key) + ": must be an array of strings");
    std::vector<std::string> texts;
    for (const auto& element : member) {
        if (!element.is_string()) {
            throw InputError(where + "." + std::string(key) + ": must be an array of strings");
        }
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

}  // namespace morv::gen
