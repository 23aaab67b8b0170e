#include "desktop/runtime_log.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/json_write.h"
#include "common/own_file.h"
#include "desktop/notification_state.h"
#include "desktop/tray.h"

namespace morv {
namespace {

nlohmann::json answer_or_null(const Result<bool>& answer) {
    return answer.ok() ? nlohmann::json(*answer) : nlohmann::json(nullptr);
}

// Visibility first, then the minimized state, for each window in the shell's order.
nlohmann::json window_objects(App& app) {
    nlohmann::json windows = nlohmann::json::array();
    for (const WindowRef& window : app.windows()) {
        nlohmann::json object = nlohmann::json::object();
        object["window"] = window->label();
        object["visible"] = answer_or_null(window->is_visible());
        object["minimized"] = answer_or_null(window->is_minimized());
        windows.push_back(std::move(object));
    }
    return windows;
}

std::string log_line(App& app, std::string_view event) {
    nlohmann::json line = nlohmann::json::object();
    line["event"] = std::string(event);
    line["pid"] = static_cast<std::uint64_t>(::getpid());
    line["windows"] = window_objects(app);
    line["tray"] = app.has_tray(std::string(kTrayId));  // the last query
    return write_json(line) + '\n';
}

// Serialises the size check and the write, so that two lines written at the same
// time neither interleave nor both empty the file. The window queries are made
// before it is taken: they wait for the main thread, which may itself be writing.
std::mutex& log_file_mutex() {
    static std::mutex mutex;
    return mutex;
}

// The line goes in whole or not at all: after a failed or short write the file is
// cut back to its size before the line.
void write_line(const std::filesystem::path& path, const std::string& line) {
    std::lock_guard lock(log_file_mutex());
    auto file = OwnFile::open(path, OwnFile::Access::append);
    if (!file) return;
    std::uint64_t size = file->size();
    if (size > kRuntimeLogLimit) {
        if (!file->resize(0)) return;
        size = 0;
    }
    if (!file->write_all(line)) (void)file->resize(size);
}

}  // namespace

void write_runtime_log(App& app, std::string_view event) {
    const std::shared_ptr<NotificationState> state = app.states().try_get<NotificationState>();
    if (!state) return;
    const std::filesystem::path folder = state->settings_path().parent_path();
    if (folder.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return;

    write_line(folder / kRuntimeLogName, log_line(app, event));
}

}  // namespace morv
