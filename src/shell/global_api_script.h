// The page scripts of the global API object: the shell's own, which defines the
// object and its command-invocation function, and those of the notification and
// updater plug-ins, which add their page functions to it. The context generator
// embeds them, in this order, as the context's global API scripts.
#pragma once

#include <string_view>

namespace morv {

// Name of the script message handler that carries the calls of `core.invoke`.
inline constexpr std::string_view kCommandMessageHandler = "morvcmd";

// `morvShell.core.invoke(name, args)` posts {name, args} as JSON text and returns a
// promise. The shell replies with the JSON text {"ok": bool, "value": answer}: the
// promise resolves with the value, or rejects with the value itself. A call that
// the shell releases without answering gets no text back and stays pending.
// In a web view without the message handler (a window that no grant names) every
// call is refused at once, in the page, with the admission check's text.
inline constexpr std::string_view kShellApiScript = R"js((function () {
  'use strict';
  if (window.morvShell) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.morvcmd;
  function refuse(name) {
    return Promise.reject('Command ' + String(name) + ' not allowed by ACL');
  }
  function through(post) {
    return function invoke(name, args) {
      return new Promise(function (resolve, reject) {
        post(JSON.stringify({ name: String(name), args: args })).then(function (reply) {
          if (typeof reply !== 'string') return;
          var answer = JSON.parse(reply);
          if (answer.ok) resolve(answer.value); else reject(answer.value);
        }, reject);
      });
    };
  }
  var invoke = channel ? through(channel.postMessage.bind(channel)) : refuse;
  window.morvShell = { core: { invoke: invoke } };
})();
)js";

inline constexpr std::string_view kNotificationApiScript = R"js((function () {
  'use strict';
  var api = window.morvShell;
  if (!api) return;
  var invoke = api.core.invoke;
  api.notification = {
    show: function (title, body) { return invoke('notification:show', { title: title, body: body }); }
  };
})();
)js";

inline constexpr std::string_view kUpdaterApiScript = R"js((function () {
  'use strict';
  var api = window.morvShell;
  if (!api) return;
  var invoke = api.core.invoke;
  api.updater = {
    check: function () { return invoke('updater:check', {}); },
    install: function () { return invoke('updater:install', {}); }
  };
})();
)js";

}  // namespace morv
