// The judge of the loopback callback request: an accepted code is token text,
// and invalid UTF-8 anywhere keeps the request refused.
#include <string>

#include "auth/callback_request.h"
#include "common/crypto.h"
#include "fuzz_check.h"

using morv::fuzz::require;

namespace {
constexpr std::string_view kRedirect = "http://127.0.0.1:50123/callback";
constexpr std::string_view kState = "tBhjk84-Htww3qOAcr_RDUTRLvwVdeoTPKvl3N_xUac";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view request = morv::fuzz::input_text(data, size);
    if (const auto code = morv::judge_callback_request(request, kRedirect, kState)) {
        require(morv::is_token_text(code->view()), "an accepted code is token text");
    }
    require(!morv::judge_callback_request(std::string(request) + '\xff', kRedirect, kState),
            "a byte that is never UTF-8 keeps the request refused");
    return 0;
}
