/*
 * Turns the configuration file into a ContextConfig, checking each part on the way. The file is
 * loaded and its top-level keys checked first, then the identity is read, because the package
 * takes its version from there. Paths are resolved against the file's folder, and plug-in settings
 * are copied with their placeholders filled in. Helpers throw InputError on bad input, and
 * read_context_config turns that into a failed result, so callers get either a complete
 * configuration or a message.
 */
#include "context_config.h"

#include "common/semver.h"
#include "input_json.h"

namespace morv::gen {
namespace {

const std::string kWhere = "configuration";

AppIdentity read_identity(const nlohmann::json& config) {
    const auto& product =
        object_with_keys(config.at("product"), {"name", "version", "identifier"}, kWhere + ".product");
    return {string_at(product, "name", kWhere), string_at(product, "version", kWhere),
            string_at(product, "identifier", kWhere)};
}

// The package section has no version key of its own; the product's version text is passed in and
// must parse as a semantic version.
PackageInfo read_package(const nlohmann::json& config, const std::string& version_text) {
    const auto& package =
        object_with_keys(config.at("package"), {"name", "authors", "description", "packageName"}, kWhere + ".package");
    auto version = parse_semver(version_text);
    if (!version) throw InputError(kWhere + ".product.version: \"" + version_text + "\" is not a semantic version");
    return {string_at(package, "name", kWhere), to_string(*version), string_at(package, "authors", kWhere),
            string_at(package, "description", kWhere), string_at(package, "packageName", kWhere)};
}

std::string join_policy(const std::vector<std::string>& directives) {
    std::string policy;
    for (const auto& directive : directives) {
        // A semicolon separates directives in a content security policy, so an entry such as "a;
        // b" would silently become two. An empty entry is refused as well.
        if (directive.empty() || directive.find(';') != std::string::npos) {
            throw InputError(kWhere + ".contentPolicy: \"" + directive + "\" is not one directive");
        }
        // The separator goes in front of every directive but the first, so the policy never ends
        // in one. An empty list gives an empty policy.
        if (!policy.empty()) policy += "; ";
        policy += directive;
    }
    return policy;
}

std::filesystem::path existing(const std::filesystem::path& folder, const std::string& relative) {
    // Normalising works on the text of the path alone: "app/../page" becomes "page" before the
    // existence check, and the error message shows that shorter form.
    auto path = (folder / relative).lexically_normal();
    if (!std::filesystem::exists(path)) throw InputError(kWhere + ": " + path.string() + " does not exist");
    return path;
}

// Substitutes the placeholders in every string of a JSON value.
nlohmann::json substituted(const nlohmann::json& value, const Substitutions& settings) {
    if (value.is_string()) {
        auto text = settings.apply(value.get<std::string>());
        if (!text) throw InputError(kWhere + ".pluginSettings: " + text.message());
        return *text;
    }
    if (value.is_array() || value.is_object()) {
        // Arrays and objects are copied and each element is replaced by its substituted form, to
        // any depth. Iterating over an object visits its values, so placeholders in member names
        // stay as written.
        nlohmann::json copy = value;
        for (auto& member : copy) member = substituted(member, settings);
        return copy;
    }
    // Numbers, booleans and null hold no text and keep their type.
    return value;
}

}  // namespace

Result<ContextConfig> read_context_config(const std::filesystem::path& file, const Substitutions& settings) {
    try {
        const auto config = load_json_file(file);
        // Called for its check alone; the returned value is not needed here.
        object_with_keys(config,
                         {"product", "package", "pageFolder", "contentPolicy", "capabilities", "icons", "pluginSettings"},
                         kWhere);
        const auto folder = file.parent_path();

        ContextConfig result;
        result.identity = read_identity(config);
        result.package = read_package(config, result.identity.version);

        result.content_security_policy = join_policy(strings_at(config, "contentPolicy", kWhere));
        result.capabilities = strings_at(config, "capabilities", kWhere);
        result.page_folder = existing(folder, string_at(config, "pageFolder", kWhere));
        for (const auto& icon : strings_at(config, "icons", kWhere)) result.icons.push_back(existing(folder, icon));

        const auto& plugins = config.at("pluginSettings");
        // Checked before items() is used, which would also walk an array and make its indexes the
        // plug-in names.
        if (!plugins.is_object()) throw InputError(kWhere + ".pluginSettings: must be an object");
        for (const auto& [name, value] : plugins.items()) result.plugin_settings.emplace(name, substituted(value, settings));
        return result;
    } catch (const InputError& error) {
        return fail(error.what());
    }
}

}  // namespace morv::gen
