#include "shell/gtk/accelerator.h"

#include <cctype>
#include <vector>

namespace morv {
namespace {

struct Modifier {
    std::string_view name;
    std::string_view gtk;
};

constexpr Modifier kModifiers[] = {
    {"CmdOrCtrl", "<Control>"},
    {"Ctrl", "<Control>"},
    {"Shift", "<Shift>"},
    {"Alt", "<Alt>"},
    {"Super", "<Super>"},
};

std::vector<std::string_view> split_on_plus(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto plus = text.find('+', start);
        parts.push_back(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
        if (plus == std::string_view::npos) return parts;
        start = plus + 1;
    }
}

const Modifier* find_modifier(std::string_view name) {
    for (const auto& modifier : kModifiers) {
        if (modifier.name == name) return &modifier;
    }
    return nullptr;
}

Failure invalid(std::string_view notation) {
    return fail("Недопустимое сочетание клавиш «" + std::string(notation) + "».");
}

}  // namespace

Result<std::string> to_gtk_accelerator(std::string_view notation) {
    const auto parts = split_on_plus(notation);
    std::string accelerator;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto* modifier = find_modifier(parts[i]);
        if (!modifier) return invalid(notation);
        accelerator += modifier->gtk;
    }
    const auto key = parts.back();
    if (key.empty() || find_modifier(key)) return invalid(notation);
    if (key.size() == 1) {
        accelerator += static_cast<char>(std::tolower(static_cast<unsigned char>(key.front())));
    } else {
        accelerator += key;
    }
    return accelerator;
}

}  // namespace morv
