#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tessaran::remote {

// base64url without "=" padding, the form route data takes.
std::string routeData(const std::string& text);

// The route of "send" arguments. A single argument is the route itself (a leading "/" dropped);
// open-url URL, end-app NAME, end-task PID [NAME] and mode-upsert FILE encode their data.
// readFile yields a file's content (mode-upsert); the file must hold one JSON object, sent in
// compact form. Throws UsageError for forms that do not fit.
std::string actionRoute(const std::vector<std::string>& args,
                        const std::function<std::string(const std::string&)>& readFile);

// The agent's answer for a terminal: indented JSON when the body parses as JSON, else the text.
std::string prettyAnswer(const std::string& body);

}  // namespace tessaran::remote
