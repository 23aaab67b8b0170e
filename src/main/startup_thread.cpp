#include "main/startup_thread.h"

#include <pthread.h>

#include <string>
#include <system_error>

namespace morv {
namespace {

struct ThreadStart {
    const char* name;
    std::function<void()> body;
    ThreadEnd end = ThreadEnd::ended_abnormally;
};

void* run_thread(void* argument) {
    auto* start = static_cast<ThreadStart*>(argument);
    (void)pthread_setname_np(pthread_self(), start->name);
    try {
        start->body();
        start->end = ThreadEnd::finished;
    } catch (...) {
        start->end = ThreadEnd::ended_abnormally;
    }
    return nullptr;
}

Failure os_error(int code) {
    return fail(std::generic_category().message(code) + " (error " + std::to_string(code) + ")");
}

}  // namespace

Result<ThreadEnd> run_startup_thread(const char* name, std::size_t stack_bytes, std::function<void()> body) {
    ThreadStart start{name, std::move(body)};
    pthread_attr_t attributes;
    if (int code = pthread_attr_init(&attributes); code != 0) return os_error(code);
    int code = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread;
    if (code == 0) code = pthread_create(&thread, &attributes, &run_thread, &start);
    pthread_attr_destroy(&attributes);
    if (code != 0) return os_error(code);
    if (int joined = pthread_join(thread, nullptr); joined != 0) return os_error(joined);
    return start.end;
}

}  // namespace morv
