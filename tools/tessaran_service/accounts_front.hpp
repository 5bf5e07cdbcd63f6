#pragma once

#include "app/core/call_sequence.hpp"
#include "app/core/http/http_message.hpp"
#include "app/core/http/http_server.hpp"
#include "tools/tessaran_service/account_store.hpp"
#include "tools/tessaran_service/emulator_admin.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tessaran::service {

struct AccountsFrontOptions {
    // The Firebase Authentication emulator behind the front.
    std::string emulatorHost = "127.0.0.1";
    unsigned short emulatorPort = 0;
    std::string projectId;
    // How many accounts the emulator imports when it starts; calls wait until it holds them.
    std::size_t importedAccounts = 0;
    // Confirms each address that a verification link is sent for, as opening the link would.
    bool confirmEmailLinks = false;
    // One line per e-mail message the emulator would have sent, for the person running the
    // service.
    std::function<void(const std::string&)> notice;
    // Diagnostics.
    std::function<void(const std::string&)> log;
};

// Stands between the window and a Firebase Authentication emulator on this machine, so that an
// account lives in the service's database, beside its two-step verification and profile, before
// anyone hears of it. Calls that change accounts (sign-up, sign-in, verifying an address, a new
// password) run one at a time: sent to the emulator, then the account as the emulator now holds it
// is written to the store, and only then is the answer passed back. A sign-up that cannot be
// written is taken back from the emulator and answered 503, so a service killed half-way leaves
// either the whole account or a failed call. The emulator keeps nothing of its own between runs:
// it imports the stored accounts when it starts (see writeEmulatorImport).
//
// It also prints the verification and password-reset links the emulator would have e-mailed,
// pointing at the front so that opening one is recorded too.
class AccountsFront {
public:
    // The store must outlive the front.
    AccountsFront(boost::asio::any_io_executor executor, AccountsFrontOptions options,
                  AccountStore& store);
    ~AccountsFront();
    AccountsFront(const AccountsFront&) = delete;
    AccountsFront& operator=(const AccountsFront&) = delete;

    boost::system::error_code listen(const std::string& address, unsigned short port);
    unsigned short port() const;
    void start();
    void stop();

private:
    enum class Kind { Reads, Changes, SendsMail };

    boost::asio::awaitable<http::Response> handle(http::Request request);
    boost::asio::awaitable<bool> emulatorReady();
    boost::asio::awaitable<http::Response> forward(const http::Request& request);
    boost::asio::awaitable<http::Response> change(const http::Request& request);
    boost::asio::awaitable<http::Response> sendMail(const http::Request& request);
    // Writes the accounts the answer names (by id, else by address, else all of them).
    boost::asio::awaitable<void> keep(const Json& answer, std::optional<std::string> email);
    boost::asio::awaitable<void> restoreValidSince(const http::Request& request);
    boost::asio::awaitable<std::optional<std::string>> emailOfLink(const std::string& target);
    boost::asio::awaitable<void> announce(const http::Request& request, const Json& answer);

    AccountsFrontOptions options_;
    AccountStore& store_;
    EmulatorAdmin admin_;
    http::Server server_;
    std::shared_ptr<CallSequence> changes_ = std::make_shared<CallSequence>();
    std::string address_;
    std::set<std::string> restored_;
    bool ready_ = false;
};

}  // namespace tessaran::service
