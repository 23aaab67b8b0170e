#include "shell/gtk/gtk_shell.h"

#include <gtk/gtk.h>

#include "shell/gtk/gtk_app.h"
#include "shell/gtk/main_queue.h"

namespace morv {

GtkShell::GtkShell(std::shared_ptr<GtkApp> app) : app_(std::move(app)) {}

AppRef GtkShell::app() const { return app_; }

void GtkShell::run(RunEventHandler on_run_event) { app_->run(std::move(on_run_event)); }

Result<std::shared_ptr<GtkShell>> build_gtk_shell(ShellBuilder builder, AppContext context) {
    MainQueue::instance();
    g_set_prgname(context.identity.identifier.c_str());
    g_set_application_name(context.identity.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return fail("Не удалось подключиться к графическому сеансу.");
    auto app = std::make_shared<GtkApp>(std::move(builder), std::move(context));
    if (auto initialised = app->initialise(); !initialised) return initialised.failure();
    return std::make_shared<GtkShell>(std::move(app));
}

}  // namespace morv
