#pragma once

#include <string>

namespace brightloom {

// Test hook of the player. When the environment variable BRIGHTLOOM_REPORT_FILE names a file,
// `play` appends one line per event to it:
//   message <text>                   a message box is about to be shown
//   parsed <w> <h> <fps> <version>   the Flash runtime parsed the main movie (stage in pixels,
//                                    fractions kept)
//   failed <text>                    the Flash runtime could not play it, or failed while playing
//                                    it after "parsed"
//   activated <n>                    the window became the active window for the n-th time
//   deactivated                      it stopped being the active window
//   window titlebar=<0|1> state=<normal|maximized|...> panel=<shown|hidden>
//                                    after each switch to full screen or back
// Without the variable nothing is written.
void report(const std::string& line);

}  // namespace brightloom
