#pragma once

#include <sys/resource.h>
#include <csignal>
#include <stdexcept>

namespace tessaran::test {

// While it lives, writing even one byte to a regular file fails with EFBIG in this process (its
// file size limit is 0 and SIGXFSZ is ignored), so a store cannot replace its file, even for
// root. Empty files can still be made. Keep it short: it holds for every thread.
class FileWritesFail {
public:
    FileWritesFail() {
        if (::getrlimit(RLIMIT_FSIZE, &previous_) != 0) {
            throw std::runtime_error("Could not read the file size limit.");
        }
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, previous_.rlim_max};
        if (::setrlimit(RLIMIT_FSIZE, &none) != 0) {
            std::signal(SIGXFSZ, previousHandler_);
            throw std::runtime_error("Could not lower the file size limit.");
        }
    }
    ~FileWritesFail() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileWritesFail(const FileWritesFail&) = delete;
    FileWritesFail& operator=(const FileWritesFail&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

}  // namespace tessaran::test
