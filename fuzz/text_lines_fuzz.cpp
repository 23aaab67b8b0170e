// Line splitting: the lines with their ends rebuild the text; a lone CR ends a
// line only at the end of the text.
#include <string>

#include "common/text_lines.h"
#include "fuzz_check.h"

using morv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = morv::fuzz::input_text(data, size);
    for (const std::string_view line : morv::split_lines(rest)) {
        require(line.find('\n') == std::string_view::npos, "a line holds no line feed");
        require(rest.starts_with(line), "the lines follow each other in the text");
        rest.remove_prefix(line.size());
        if (rest.starts_with("\r\n")) {
            rest.remove_prefix(2);
        } else if (rest.starts_with('\n') || rest == "\r") {
            rest.remove_prefix(1);
        }
    }
    require(rest.empty(), "the lines and their ends cover the text");
    return 0;
}
