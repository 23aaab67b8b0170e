#include "shell/gtk/gobject_ptr.h"

#include "shell/gtk/process_end.h"

namespace morv {
namespace {

using Done = std::function<void(GObject*, GAsyncResult*)>;

void complete(GObject* source, GAsyncResult* result, gpointer user_data) {
    std::unique_ptr<Done> done(static_cast<Done*>(user_data));
    run_guarded([&] { (*done)(source, result); });
}

}  // namespace

AsyncCompletion on_completion(std::function<void(GObject*, GAsyncResult*)> done) {
    return {&complete, new Done(std::move(done))};
}

}  // namespace morv
