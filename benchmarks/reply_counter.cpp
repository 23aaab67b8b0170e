// Counts the answers that a process gives to its pages' script messages, for the
// start-up benchmark, which preloads this library into the program and into the
// bare window alike (LD_PRELOAD). It stands in for the engine's reply function,
// adds one to the 64-bit counter that the first 8 bytes of the file named by
// MORV_REPLY_COUNT_FILE hold, and hands the reply on. The web engine's own
// processes are started without it.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

using ReplyFunction = void (*)(void* reply, void* value);

std::uint64_t* counter = nullptr;

__attribute__((constructor)) void map_counter() {
    const char* path = std::getenv("MORV_REPLY_COUNT_FILE");
    unsetenv("LD_PRELOAD");
    if (!path) return;
    const int file = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return;
    void* mapped = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    close(file);
    if (mapped != MAP_FAILED) counter = static_cast<std::uint64_t*>(mapped);
}

}  // namespace

extern "C" void webkit_script_message_reply_return_value(void* reply, void* value) {
    static const auto engine_reply =
        reinterpret_cast<ReplyFunction>(dlsym(RTLD_NEXT, "webkit_script_message_reply_return_value"));
    if (counter) std::atomic_ref<std::uint64_t>(*counter).fetch_add(1, std::memory_order_relaxed);
    engine_reply(reply, value);
}
