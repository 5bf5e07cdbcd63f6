#pragma once

#include <optional>
#include <string>

namespace tessaran::platform {

// Why no window can be opened in this session, as one sentence for standard error; nothing when
// a display answers (always on Windows). Checked before the toolkit starts, since the toolkit
// ends the process when it cannot reach a display.
std::optional<std::string> missingDisplay();

}  // namespace tessaran::platform
