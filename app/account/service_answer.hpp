#pragma once

#include "app/core/json.hpp"

#include <string>
#include <vector>

namespace tessaran::account {

// The answer object of one service call: a body that is not a JSON object counts as the empty
// object. Throws FormatError for a body that is not UTF-8, and SecurityApiException with the
// answer's code and error texts for any status but 200.
Json serviceAnswer(int status, const std::string& body);

// The members of the answers that carry more than one text or record. Throw StoredTypeError for
// a member of the wrong type.
std::vector<std::string> recoveryCodesOf(const Json& answer);

}  // namespace tessaran::account
