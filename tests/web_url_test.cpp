#include "app/library/web_url.hpp"

#include <gtest/gtest.h>

namespace tessaran::actions {
namespace {

struct UrlCase {
    std::string url;
    bool safe;
};

// "https://example.com/" followed by as many "a" as make the whole link `length` characters.
std::string linkOfLength(std::size_t length) {
    std::string url = "https://example.com/";
    url.resize(length, 'a');
    return url;
}

TEST(WebUrl, AcceptsOnlyPlainWebLinks) {
    const std::vector<UrlCase> cases = {
        {"https://example.com/path/page?q=1&lang=en#top", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"Http://example.com:8080/x", true},
        {"https://192.168.1.20/", true},
        {"https://example.com/%D8%B3%D9%84%D8%A7%D9%85", true},
        {"https://example.com/\u0633\u0644\u0627\u0645", true},  // an Arabic path as typed
        // Browsers open these, though the strict URI grammar has no place for the characters.
        {"https://x.com/?a[]=1", true},
        {"https://x.com/a[1]", true},
        {"https://x.com/#a#b", true},
        {"https://x.com#a#b[c]", true},
        {"https://x.com/p?q=[1]#f[2]#g", true},
        {"https://[::1]:8080/a[1]", true},
        {"https://[2001:db8::1]/", true},
        {"https://[::1/", false},
        {"https://x[1].com/", false},
        {"https://[x.com]/", false},
        {"https://u[1]@x.com/", false},
        {"https://x.com/a[1]%zz", false},
        {"javascript://x.com/#a#b", false},
        {linkOfLength(1500), true},
        {linkOfLength(1501), false},
        {"", false},
        {"https://example.com/a b", false},
        {" https://example.com/", false},
        {"https://example.com/\ta", false},
        {"https://example.com/\u00a0", false},  // no-break space
        {"https://example.com/\u3000", false},  // ideographic space
        {"https://example.com/\ufeff", false},
        {"https://example.com/\x01", false},
        {"https://example.com/\x7f", false},
        {"javascript:alert(1)", false},
        {"javascript://example.com/%0Aalert(1)", false},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"file://server/share", false},
        {"ftp://example.com/", false},
        {"steam://rungameid/570", false},
        {"https://user:secret@example.com/", false},
        {"https://user@example.com/", false},
        {"https://@example.com/", false},
        {"https:///path", false},
        {"https://", false},
        {"https:example.com", false},
        {"example.com", false},
        {"https://example.com/%zz", false},
        {"https://exa mple.com/", false},
        {std::string("https://example.com/\0", 21), false},
        {"https://example.com/\xff", false},  // not UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSafeWebUrl(c.url), c.safe) << c.url;
    }
}

TEST(WebUrl, LengthCountsUtf16CodeUnits) {
    // U+1F600 is two UTF-16 code units and four UTF-8 bytes.
    std::string link = "https://example.com/";
    for (int i = 0; i < 740; ++i) {
        link += "\U0001F600";
    }
    EXPECT_TRUE(isSafeWebUrl(link));  // 1500 code units, 2980 bytes, 760 characters
    EXPECT_FALSE(isSafeWebUrl(link + "a"));
    EXPECT_FALSE(isSafeWebUrl(link + "\U0001F600"));  // 1502 code units, only 761 characters
}

TEST(WebUrl, RefusesEachOfTheNineCharacters) {
    for (const char c : std::string("\"<>^`{}|\\")) {
        const std::string url = std::string("https://example.com/a") + c + "b";
        EXPECT_FALSE(isSafeWebUrl(url)) << url;
        EXPECT_FALSE(isSafeWebUrl(std::string("https://example.com/?q=") + c)) << c;
    }
}

}  // namespace
}  // namespace tessaran::actions
