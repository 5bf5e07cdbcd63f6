#pragma once

#include <cstdio>
#include <string>

// One line per check and a closing count, as the Wine checks print them.
class CheckReport {
public:
    explicit CheckReport(const char* title, std::FILE* out = stdout) : title_(title), out_(out) {}

    void check(const std::string& name, bool ok, const std::string& detail = {}) {
        std::fprintf(out_, "%s %s%s%s\n", ok ? "ok    " : "FAILED", name.c_str(),
                     detail.empty() || ok ? "" : ": ", ok ? "" : detail.c_str());
        std::fflush(out_);
        (ok ? passed_ : failed_)++;
    }

    // Prints the count and yields the process's exit code.
    int finish() const {
        std::fprintf(out_, "%s: %d passed, %d failed\n", title_, passed_, failed_);
        std::fflush(out_);
        return failed_ == 0 ? 0 : 1;
    }

private:
    const char* title_;
    std::FILE* out_;
    int passed_ = 0;
    int failed_ = 0;
};
