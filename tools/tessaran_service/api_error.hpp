#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace tessaran::service {

// A refused call: answered with this status and the JSON object {"code", "error"}, where error
// is the sentence the window shows to the user.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, std::string code, const std::string& sentence)
        : std::runtime_error(sentence), status_(status), code_(std::move(code)) {}
    int status() const { return status_; }
    const std::string& code() const { return code_; }

private:
    int status_;
    std::string code_;
};

}  // namespace tessaran::service
