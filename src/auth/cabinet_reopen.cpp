#include "auth/cabinet_reopen.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "auth/cabinet_window.h"
#include "auth/post_json.h"
#include "auth/session_cookie.h"
#include "auth/session_watchdog.h"
#include "desktop/window_visibility.h"
#include "shell/app.h"

namespace morv {
namespace {

constexpr std::string_view kSessionChanged = "Сессия изменилась. Войдите заново.";
constexpr std::string_view kNoCabinet = "Кабинет закрыт. Войдите заново.";
constexpr std::string_view kNotShown = "Не удалось открыть кабинет.";

// Checks the web session again and shows the cabinet with it. Answers the reason
// to end the session, or none: the cabinet is back, or a newer operation began.
std::optional<std::string> bring_back(Auth& auth, const AppRef& app, std::uint64_t generation,
                                      const Session& session, const WindowRef& cabinet) {
    const Result<WebSession> answer = post_json<WebSession>(auth, kSessionPath, {}, session.access_token.view());
    if (!answer) return answer.message();
    if (!is_current_generation(auth, generation)) return std::nullopt;
    if (!web_session_answer_passes(*answer, session.user_id.view())) return std::string(kSessionChanged);
    if (!cabinet) return std::string(kNoCabinet);
    if (Status installed = install_session_cookie(auth, *cabinet, answer->web_session.view()); !installed) {
        // A cabinet that went meanwhile failed the install.
        return find_cabinet(app) ? installed.message() : std::string(kNoCabinet);
    }
    if (!is_current_generation(auth, generation)) return std::nullopt;
    (void)cabinet->unminimize();
    if (!cabinet->show()) return std::string(kNotShown);
    (void)cabinet->focus();
    return std::nullopt;
}

}  // namespace

void reopen_cabinet(Auth& auth, const AppRef& app) {
    const auto operation = auth.gate.operation.lock();
    const std::uint64_t generation = current_generation(auth);
    const std::optional<Session> session = auth.inner.lock()->session;
    if (!session) return show_control(*app);

    const WindowRef cabinet = find_cabinet(app);
    if (cabinet) (void)cabinet->hide();
    std::optional<std::string> reason = bring_back(auth, app, generation, *session, cabinet);
    if (reason && is_current_generation(auth, generation)) {
        end_session_with_reason(auth, app, operation, std::move(*reason));
        show_control(*app);
    }
}

void cabinet_open_thread(std::shared_ptr<Auth> auth, AppRef app) { reopen_cabinet(*auth, app); }

}  // namespace morv
