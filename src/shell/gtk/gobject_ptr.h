// Owning pointers to GLib objects, and GLib callbacks that carry a C++ function.
#pragma once

#include <functional>
#include <memory>

#include <gio/gio.h>

namespace morv {

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns.
template <class T>
GObjectPtr<T> adopt(T* object) {
    return GObjectPtr<T>(object);
}

// Adds a reference of its own.
template <class T>
GObjectPtr<T> share(T* object) {
    return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

// A GAsyncReadyCallback with its user data, for an asynchronous call whose
// completion runs `done` once (guarded, on the main loop).
struct AsyncCompletion {
    GAsyncReadyCallback callback;
    gpointer user_data;
};
AsyncCompletion on_completion(std::function<void(GObject* source, GAsyncResult* result)> done);

}  // namespace morv
