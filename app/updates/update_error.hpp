#pragma once

#include <stdexcept>

namespace tessaran::updates {

// A refused update answer or download; the message is a sentence meant for the user.
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tessaran::updates
