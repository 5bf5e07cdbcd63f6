#pragma once

namespace tessaran::host {

// Starts this executable again with the single argument --agent, detached from the window
// process: on Linux a grandchild in a session of its own with its standard streams on /dev/null,
// on Windows without a console window and without inherited handles. Failures are ignored; the
// window then serves the API itself.
void startAgentCopy();

}  // namespace tessaran::host
