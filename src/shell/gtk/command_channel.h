// The command channel of one web view: the global API scripts, injected into the
// top frame of every page at document start, and the script message handler that
// carries the calls of `core.invoke` and their answers. Only the web views of
// windows that a grant names get the handler; the others get the scripts alone.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "shell/app_context.h"
#include "shell/command_call.h"
#include "shell/gtk/gobject_ptr.h"

namespace morv {

struct PageCall {
    std::string name;
    nlohmann::json args = nlohmann::json::object();  // not an object in the message: empty
};

// Gets each call that a page makes, with its answer path; a message that is not a
// call is refused before. The answer may be settled later and from any thread; it
// reaches the page on the main thread.
using PageCallHandler = std::function<void(PageCall call, std::shared_ptr<CallAnswer> answer)>;

GObjectPtr<WebKitUserContentManager> make_command_channel(const std::vector<std::string>& scripts,
                                                          PageCallHandler on_call);
// The scripts without a message handler: the page has nothing to post to.
GObjectPtr<WebKitUserContentManager> make_page_scripts(const std::vector<std::string>& scripts);

// Whether the window's web view gets the message handler: its label matches one of
// the context's command-channel patterns, those that the grant table names.
bool gets_command_channel(const AppContext& context, std::string_view window_label);

// The call in the text that `core.invoke` posts: a JSON object with the string
// "name" and the optional "args". Nothing for any other text.
std::optional<PageCall> read_page_call(std::string_view message);

// Whether the address is a page of the local asset origin (scheme and host).
bool is_local_page(std::string_view url);

}  // namespace morv
