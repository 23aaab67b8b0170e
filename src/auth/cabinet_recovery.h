// What becomes of a cabinet that has lost its page.
#pragma once

#include "shell/events.h"
#include "shell/window.h"

namespace morv {

// Called on the main thread when the cabinet's web process has ended or its page
// has given way to an error page. If the page failed and a reload is left
// (`Auth::cabinet_reload_left`, given by each confirmed web-session cookie), it is
// used up and the cabinet is sent to the cabinet page. Otherwise, or when that
// navigation cannot start, the cabinet is closed as close_cabinet closes it and
// the control window is shown; the session watchdog then finds the cabinet gone
// and ends the session. A page ended past its bound of requests gets no reload.
// Takes no lock. Does nothing when there is no cabinet.
void recover_cabinet_page(const AppRef& app, PageLoss loss);

}  // namespace morv
