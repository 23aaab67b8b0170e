// What the tests of the single-instance hand-over read back from the toolkit.
#pragma once

#include <string>

namespace morv::testing {

// The launch token that the default X11 display holds now; empty when there is none.
std::string launch_token_of_display();

}  // namespace morv::testing
