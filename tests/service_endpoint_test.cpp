#include "app/account/service_endpoint.hpp"
#include "app/account/security_api_exception.hpp"
#include "app/relay/relay_address.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tessaran {
namespace {

// The untrusted_service error, or a test failure when the endpoint was built.
void expectUntrusted(const std::string& base, std::optional<std::string> relay = std::nullopt) {
    try {
        const std::string url = relay ? account::endpoint(base, "/v1/agent-session", *relay)
                                      : account::endpoint(base, "/v1/agent-session");
        ADD_FAILURE() << "built " << url;
    } catch (const account::SecurityApiException& e) {
        EXPECT_EQ(e.status(), 0);
        EXPECT_EQ(e.code(), "untrusted_service");
        EXPECT_EQ(e.message(), "The quillarno service address is not trusted.");
    }
}

TEST(ServiceEndpoint, ReplacesThePathOfTheBase) {
    struct Case {
        const char* base;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"https://svc.example", "/v1/2fa/status", "https://svc.example/v1/2fa/status"},
        {"https://svc.example/", "/v1/clients/list", "https://svc.example/v1/clients/list"},
        {"https://svc.example/old/path", "/v1/devices/link", "https://svc.example/v1/devices/link"},
        {"https://svc.example:8443", "/v1/profile/get", "https://svc.example:8443/v1/profile/get"},
        {"  https://svc.example \n", "/v1/2fa/verify", "https://svc.example/v1/2fa/verify"},
        {"HTTPS://svc.example", "/v1/2fa/setup", "https://svc.example/v1/2fa/setup"},
        {"https://[::1]:9000", "/v1/agent-session", "https://[::1]:9000/v1/agent-session"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(account::endpoint(c.base, c.path), c.expected);
    }
}

TEST(ServiceEndpoint, RefusesABaseThatIsNotAPlainHttpsAddress) {
    const char* bases[] = {
        "",
        "   ",
        "svc.example",
        "http://svc.example",
        "wss://svc.example",
        "https://user@svc.example",
        "https://user:password@svc.example",
        "https://@svc.example",
        "https://svc.example/?key=1",
        "https://svc.example?",
        "https://svc.example/#part",
        "https:///v1",
        "https://svc.example:99999",
        "https://svc example",
    };
    for (const char* base : bases) {
        SCOPED_TRACE(base);
        expectUntrusted(base);
    }
}

TEST(ServiceEndpoint, VetsTheRelayAddressButCallsTheBase) {
    const std::string base = "https://svc.example";
    for (const char* relay :
         {"wss://svc.example", "https://svc.example:443/", " wss://SVC.example/any "}) {
        SCOPED_TRACE(relay);
        EXPECT_EQ(account::endpoint(base, "/v1/agent-session", std::string(relay)),
                  "https://svc.example/v1/agent-session");
    }
    for (const char* relay :
         {"", "wss://svc.example:8443", "wss://other.example", "wss://svc.example.evil.example",
          "http://svc.example", "ws://svc.example", "wss://svc.example/?x=1",
          "wss://svc.example/#x", "wss://user@svc.example", "svc.example"}) {
        SCOPED_TRACE(relay);
        expectUntrusted(base, std::string(relay));
    }
    EXPECT_EQ(account::endpoint("https://svc.example:8443", "/v1/agent-session",
                                std::string("wss://svc.example:8443")),
              "https://svc.example:8443/v1/agent-session");
    expectUntrusted("https://svc.example:8443", std::string("wss://svc.example"));
}

TEST(RemoteRelayUrl, AcceptsOnlyAddressesOfTheService) {
    struct Case {
        const char* address;
        const char* base;
        bool valid;
    };
    const Case cases[] = {
        {"", "https://host.example", true},
        {"  \t", "https://host.example", true},
        {"", "", true},
        {"https://host.example", "https://host.example", true},
        {"https://host.example:443", "https://host.example", true},
        {"wss://host.example", "https://host.example", true},
        {"https://host.example/", "https://host.example", true},
        {"https://host.example/any/path", "https://host.example", true},
        {"WSS://HOST.Example", "https://host.example", true},
        {" wss://host.example ", " https://host.example ", true},
        {"wss://host.example:8443", "https://host.example:8443", true},
        {"https://host.example:8443", "https://host.example", false},
        {"wss://host.example", "https://host.example:8443", false},
        {"http://host.example", "https://host.example", false},
        {"ws://host.example", "https://host.example", false},
        {"https://host.example/?x=1", "https://host.example", false},
        {"https://host.example#top", "https://host.example", false},
        {"https://user@host.example", "https://host.example", false},
        {"https://other.example", "https://host.example", false},
        {"host.example", "https://host.example", false},
        {"https://", "https://host.example", false},
        {"wss://host.example", "", false},
        {"wss://host.example", "http://host.example", false},
        {"wss://host.example", "not a url", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " against " + c.base);
        EXPECT_EQ(relay::isValidRemoteRelayUrl(c.address, c.base), c.valid);
    }
}

TEST(RelayConnectionAddress, UsesWssAndTheConnectPath) {
    struct Case {
        const char* address;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"https://host.example", "wss://host.example/connect"},
        {"wss://host.example", "wss://host.example/connect"},
        {"https://host.example/", "wss://host.example/connect"},
        {"https://host.example/any/path", "wss://host.example/connect"},
        {"https://host.example:8443", "wss://host.example:8443/connect"},
        {"  wss://host.example/x  ", "wss://host.example/connect"},
        {"", std::nullopt},
        {"host.example", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(relay::relayConnectionAddress(c.address), c.expected);
    }
}

}  // namespace
}  // namespace tessaran
