#pragma once

// The program's start: the engine, the application object in Brazilian Portuguese, the data module on
// the data folder, the main window and the main loop. Returns the process's exit status.

namespace quendor {

// Options: --data DIR (default $XDG_DATA_HOME/Quendor, that is ~/.local/share/Quendor).
int RunQuendor(int argc, char** argv);

} // namespace quendor
