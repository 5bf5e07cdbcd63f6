/*
 * Orders two version strings by splitting each into numeric parts and comparing them from left to
 * right, where the first difference decides. Parts stay text throughout, which puts no limit on
 * their length.
 */
#include "app/updates/version_order.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace tessaran::updates {
namespace {

// Each part as its digits without leading zeros ("" for zero), so numbers of any length compare
// by length first and then digit by digit, without overflow.
std::vector<std::string> numericParts(std::string_view version) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = version.find_first_of(".+-", start);
        const std::string_view part = version.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // A part with any other character counts as zero as a whole, so 2.7.26rc1 reads as 2, 7,
        // 0, and 2.07 gives "2" and "7".
        const bool isNumber = !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        std::string digits;
        if (isNumber) {
            const std::size_t firstSignificant = part.find_first_not_of('0');
            if (firstSignificant != std::string_view::npos) {
                digits = std::string(part.substr(firstSignificant));
            }
        }
        parts.push_back(std::move(digits));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

int compareNumbers(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    // At equal length, text order of digits is numeric order. The length test above is what puts 7
    // before 10, which plain text order would reverse.
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

int compareVersions(std::string_view given, std::string_view running) {
    const auto mine = numericParts(running);
    const auto theirs = numericParts(given);
    // An empty string is how numericParts writes zero, so it stands in for parts the shorter
    // version lacks. Running 2.7.26 against a given 2.10.0 differs at 7 and 10 and returns -1.
    const std::string zero;
    for (std::size_t i = 0; i < std::max(mine.size(), theirs.size()); ++i) {
        const std::string& a = i < mine.size() ? mine[i] : zero;
        const std::string& b = i < theirs.size() ? theirs[i] : zero;
        if (const int order = compareNumbers(a, b); order != 0) {
            return order;
        }
    }
    return 0;
}

}  // namespace tessaran::updates
