// The readers of the account service's answers and of the credential store's
// record: a Stored record written as the program writes it reads back equal,
// and a byte JSON never allows keeps any text refused.
#include <string>

#include "auth/session_records.h"
#include "common/json_write.h"
#include "fuzz_check.h"

using morv::fuzz::require;

namespace {

// In the field order that the credential store's record is written in.
std::string written(const morv::Stored& stored) {
    morv::JsonObjectWriter writer;
    writer.text("origin", stored.origin.view())
        .text("user_id", stored.user_id.view())
        .text("refresh_token", stored.refresh_token.view())
        .unsigned_integer("expires", stored.expires);
    return std::move(writer).finish_text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = morv::fuzz::input_text(data, size);
    static_cast<void>(morv::parse_tokens(text));
    static_cast<void>(morv::parse_web_session(text));
    if (const auto stored = morv::parse_stored(text)) {
        const auto again = morv::parse_stored(written(*stored));
        require(again && again->origin == stored->origin && again->user_id == stored->user_id &&
                    again->refresh_token == stored->refresh_token && again->expires == stored->expires,
                "a written Stored record reads back equal");
    }
    const std::string refused = std::string(text) + '\x01';
    require(!morv::parse_tokens(refused) && !morv::parse_web_session(refused) && !morv::parse_stored(refused),
            "a control byte at the end is refused");
    return 0;
}
