// Program start of the Qt window: the application object, the main window with its warning and
// version windows, the event loop, and the display of an exception that escapes them.
#pragma once

#include <functional>

class TTntForm1;

namespace tamvik::qt {

class TamvikWindows;

// Ends the event loop after the current event, without closing the windows first (a close of the
// main window is the operator's close request, which the clean end must not ask).
void endEventLoop();

// Runs the program until it ends. `shown`, when given, runs once the main window is on screen (a
// companion program uses it to drive the window). Returns 0 in every case.
int runTamvik(int argc, char** argv,
              const std::function<void(TTntForm1& form, TamvikWindows& windows)>& shown = {});

} // namespace tamvik::qt
