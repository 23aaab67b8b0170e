#include "context_source.h"

#include "command_channel_labels.h"
#include "cpp_literal.h"

namespace morv::gen {
namespace {

std::string grant_list(const std::vector<CommandGrant>& grants) {
    std::string list = "{";
    for (std::size_t i = 0; i < grants.size(); ++i) {
        if (i > 0) list += ", ";
        list += std::string("CommandGrant{") + (grants[i].local ? "true" : "false") + ", " +
                cpp_string_list(grants[i].window_patterns) + ", " + cpp_string_list(grants[i].webview_patterns) + "}";
    }
    return list + "}";
}

std::string command_grants(const std::map<std::string, std::vector<CommandGrant>>& commands) {
    if (commands.empty()) return "{}";
    std::string list = "{\n";
    for (const auto& [command, grants] : commands) {
        list += "        {" + cpp_string_literal(command) + ", " + grant_list(grants) + "},\n";
    }
    return list + "    }";
}

std::string asset_bytes(const BuiltFrontend& frontend) {
    std::string text;
    for (std::size_t i = 0; i < frontend.assets.size(); ++i) {
        const auto& asset = frontend.assets[i];
        text += "// " + asset.key + ", " + std::to_string(asset.content.size()) + " bytes, Brotli\n";
        text += "constexpr std::uint8_t kAsset" + std::to_string(i) + "[] = " +
                cpp_byte_list(asset.compressed, "    ") + ";\n\n";
    }
    return text;
}

std::string asset_table(const BuiltFrontend& frontend) {
    std::string text = "    table.assets = {\n";
    for (std::size_t i = 0; i < frontend.assets.size(); ++i) {
        text += "        {" + cpp_string_literal(frontend.assets[i].key) + ", kAsset" + std::to_string(i) + "},\n";
    }
    text += "    };\n";
    text += "    table.script_hashes = " + cpp_string_list(frontend.script_hashes) + ";\n";
    text += "    table.page_script_hashes = {\n";
    for (const auto& [page, hashes] : frontend.page_script_hashes) {
        text += "        {" + cpp_string_literal(page) + ", " + cpp_string_list(hashes) + "},\n";
    }
    return text + "    };\n";
}

std::string plugin_settings(const std::map<std::string, nlohmann::json>& settings) {
    std::string text = "{\n";
    for (const auto& [name, value] : settings) {
        text += "        {" + cpp_string_literal(name) + ", nlohmann::json::parse(" + cpp_string_literal(value.dump()) +
                ")},\n";
    }
    return text + "    }";
}

}  // namespace

std::string context_source(const ContextParts& parts) {
    const auto& identity = parts.identity;
    const auto& package = parts.package;
    const auto& icon = parts.window_icon;
    std::string text =
        "// Generated at build time by morv_gen_context from app/morv.config.json, the\n"
        "// permission and capability files and the frontend folder. Do not edit.\n"
        "#include \"context/generated_context.h\"\n"
        "\n"
        "#include <cstdint>\n"
        "#include <iterator>\n"
        "#include <string>\n"
        "#include <utility>\n"
        "\n"
        "#include \"shell/global_api_script.h\"\n"
        "\n"
        "namespace morv {\n"
        "namespace {\n"
        "\n";
    text += asset_bytes(parts.frontend);
    text += "// " + std::to_string(icon.width) + " x " + std::to_string(icon.height) + " pixels, RGBA\n";
    text += "constexpr std::uint8_t kWindowIcon[] = " + cpp_byte_list(icon.pixels, "    ") + ";\n\n";
    text += "}  // namespace\n\n";

    text += "AssetTable embedded_asset_table() {\n    AssetTable table;\n";
    text += asset_table(parts.frontend);
    text += "    return table;\n}\n\n";

    text += "AppContext create_generated_context(AssetTable assets) {\n    AppContext context;\n";
    text += "    context.identity = {" + cpp_string_literal(identity.product_name) + ", " +
            cpp_string_literal(identity.version) + ", " + cpp_string_literal(identity.identifier) + "};\n";
    text += "    context.package = {" + cpp_string_literal(package.name) + ", " + cpp_string_literal(package.version) +
            ", " + cpp_string_literal(package.authors) + ", " + cpp_string_literal(package.description) + ", " +
            cpp_string_literal(package.package_name) + "};\n";
    text += "    context.content_security_policy = " + cpp_string_literal(parts.content_security_policy) + ";\n";
    text += "    context.plugin_settings = " + plugin_settings(parts.plugin_settings) + ";\n";
    text += "    context.assets = std::move(assets);\n";
    text +=
        "    context.global_api_scripts = {std::string(kShellApiScript), std::string(kNotificationApiScript),\n"
        "                                  std::string(kUpdaterApiScript)};\n";
    text += "    context.grants.allowed = " + command_grants(parts.grants.allowed) + ";\n";
    text += "    context.grants.denied = " + command_grants(parts.grants.denied) + ";\n";
    text += "    context.command_channel_labels = " + cpp_string_list(command_channel_labels(parts.grants)) + ";\n";
    text += "    context.default_window_icon = RgbaImage{" + std::to_string(icon.width) + ", " +
            std::to_string(icon.height) + ", {std::begin(kWindowIcon), std::end(kWindowIcon)}};\n";
    text += "    return context;\n}\n\n}  // namespace morv\n";
    return text;
}

}  // namespace morv::gen
