#pragma once

// Ending the program from inside a window (a refused login, a finished restore): the main loop is told
// to quit once the current handler returns. The suites replace the action, so a test sees the request
// instead of losing its application object. UI thread only.

#include <functional>

namespace quendor {

// Asks the program to end.
void EndProgram();
// True once EndProgram has been called (until ResetProgramEnd).
bool ProgramEndRequested();
// Replaces what EndProgram does (null: quit the application's main loop); clears the request.
void SetProgramEndAction(std::function<void()> action);
void ResetProgramEnd();

} // namespace quendor
