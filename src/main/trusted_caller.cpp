#include "main/trusted_caller.h"

#include "desktop/window_visibility.h"
#include "main/local_url.h"

namespace morv {

Status ensure_trusted_caller(WebWindow& window) {
    const Result<std::string> url = window.url();
    const bool local = url && is_local_url(*url);
    if (!local || window.label() != kControlWindowLabel) return fail(std::string(kUntrustedCallerMessage));
    return success();
}

}  // namespace morv
