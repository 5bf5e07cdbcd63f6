#pragma once

#include <stdexcept>

namespace tessaran {

// Outside input that was refused; the message is a sentence meant for the user, and routes answer
// it with 400.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stored or decoded value of the wrong type. Fails the whole read; nothing is skipped silently.
class StoredTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tessaran
