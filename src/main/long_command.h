// Long commands: the dispatcher hands each call to a task on the async runtime.
// The task supplies the parameters and runs the trusted-caller check, then hands
// the blocking body to the runtime's blocking pool and answers when it has ended;
// no worker waits meanwhile. Nothing cancels a long command once it is handed over.
#pragma once

#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/result.h"
#include "main/command_answer.h"
#include "main/command_parameters.h"
#include "main/trusted_caller.h"
#include "shell/command_call.h"

namespace morv {

// The answers of jobs that failed: their body ended with an unrecoverable error, or
// the runtime gave the job up.
inline constexpr std::string_view kLoginTaskFailure = "Вход недоступен.";
inline constexpr std::string_view kLogoutTaskFailure = "Выход недоступен.";
inline constexpr std::string_view kUpdateCheckTaskFailure = "Проверка обновлений прервана.";
inline constexpr std::string_view kUpdateDownloadTaskFailure = "Загрузка обновления прервана.";
inline constexpr std::string_view kUpdateInstallTaskFailure = "Установка обновления прервана.";

// Null after success, the body's message unchanged, or the task-failure text when
// the job failed (no outcome).
void answer_job_outcome(CallAnswer& answer, const std::optional<Status>& outcome,
                        std::string_view task_failure_text);

// Moves the call into a new task and returns at once. The task supplies the window
// and the parameters, runs the trusted-caller check, and only then hands `body` the
// parameters' values on the blocking pool. The job holds those values (shared
// references to the states, the application handle) until the body returns.
template <class... Parameters, class Body>
void spawn_long_command(CommandCall call, std::string_view task_failure_text, Body body) {
    AsyncRuntime& runtime = call.app->runtime();
    runtime.spawn([call = std::move(call), task_failure_text, body = std::move(body)]() mutable {
        auto supplied = supply_parameters<Parameters...>(call);
        if (!supplied) return send_answer(*call.answer, Status(supplied.failure()));
        if (Status trusted = ensure_trusted_caller(*supplied->window); !trusted) {
            return send_answer(*call.answer, trusted);
        }
        auto job = [body = std::move(body), values = std::move(supplied->values)]() mutable -> Status {
            return std::apply(body, std::move(values));
        };
        auto then = [answer = call.answer, task_failure_text](std::optional<Status> outcome) {
            answer_job_outcome(*answer, outcome, task_failure_text);
        };
        call.app->runtime().spawn_on_blocking_pool(std::move(job), std::move(then));
    });
}

}  // namespace morv
