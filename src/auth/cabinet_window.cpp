#include "auth/cabinet_window.h"

#include <memory>
#include <utility>

#include "auth/cabinet_recovery.h"
#include "common/url.h"
#include "shell/app.h"

namespace morv {

WindowSettings cabinet_window_settings(const std::string& origin, const AppRef& app) {
    WindowSettings settings;
    settings.label = std::string(kCabinetLabel);
    std::string first_address = origin;
    first_address += kCabinetFirstPath;
    settings.content = WindowContent::external_url(std::move(first_address));
    settings.title = "MORV · предварительная версия";
    settings.inner_size = {1440, 960};
    settings.min_inner_size = LogicalSize{960, 640};
    settings.visible = false;
    settings.private_browsing_data = true;
    settings.developer_tools = false;
    settings.on_navigation = [origin](const std::string& url) { return allow_cabinet_navigation(origin, url); };
    settings.on_new_window = [](const std::string&, const std::string&) { return false; };
    settings.on_download = [](const std::string&) { return false; };
    // The window belongs to the application: it keeps no hold on it.
    settings.on_page_lost = [weak = std::weak_ptr<App>(app)](PageLoss loss) {
        if (const AppRef held = weak.lock()) recover_cabinet_page(held, loss);
    };
    settings.requests_per_second = kCabinetRequestsPerSecond;
    return settings;
}

WindowRef find_cabinet(const AppRef& app) { return app->window(std::string(kCabinetLabel)); }

bool allow_cabinet_navigation(std::string_view origin, std::string_view address) {
    const auto url = parse_url(address);
    return url && url->origin() == origin && url->username().empty() && url->password().empty();
}

}  // namespace morv
