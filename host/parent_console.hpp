#pragma once

namespace tessaran::host {

// A program of the GUI subsystem starts without a console. This attaches it to the console of the
// process that started it (or, with no such console, to a new one when a debugger is present) and
// points standard output and standard error there, so that the agent's start-up line and errors
// reach the terminal it was started from. A stream the parent already redirected is left alone,
// and with both redirected nothing is attached.
void attachParentConsole();

}  // namespace tessaran::host
