#include "shell/gtk/desktop_updater_platform.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace morv {
namespace {

// The arguments the process was started with, each ended by a zero byte.
std::vector<std::string> original_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\0', start);
        arguments.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return arguments;
}

}  // namespace

std::optional<std::string> DesktopUpdaterPlatform::current_target() { return std::nullopt; }

Status DesktopUpdaterPlatform::install(std::span<const std::uint8_t>, const std::string&) {
    return fail("Установка обновлений на этой платформе не поддерживается.");
}

void DesktopUpdaterPlatform::restart() {
    auto arguments = original_arguments();
    if (arguments.empty()) arguments.emplace_back("/proc/self/exe");
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    _exit(1);
}

}  // namespace morv
