#pragma once

#include "app/core/http/http_client.hpp"
#include "app/core/json.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tessaran::service {

// The privileged side of a Firebase Authentication emulator (its "Bearer owner" calls): whole
// account records, password hashes included, and the e-mail messages it would have sent. Failures
// throw http::ClientError, or std::runtime_error for an answer that is not a success.
class EmulatorAdmin {
public:
    EmulatorAdmin(std::string host, unsigned short port, std::string projectId);

    // Any request, sent on to the emulator as it is.
    boost::asio::awaitable<http::ClientResponse> send(http::ClientRequest request) const;

    // The account of that id or e-mail address, or nothing when there is none.
    boost::asio::awaitable<std::optional<Json>> accountById(std::string localId) const;
    boost::asio::awaitable<std::optional<Json>> accountByEmail(std::string email) const;
    boost::asio::awaitable<std::vector<Json>> allAccounts() const;
    boost::asio::awaitable<void> deleteAccount(std::string localId) const;
    // Sets the time before which the account's ID tokens are refused.
    boost::asio::awaitable<void> setValidSince(std::string localId, std::string validSince) const;
    // The messages it would have e-mailed, oldest first: "email", "requestType", "oobCode",
    // "oobLink".
    boost::asio::awaitable<std::vector<Json>> oobCodes() const;

private:
    boost::asio::awaitable<Json> owner(std::string method, std::string path, Json body) const;
    boost::asio::awaitable<std::optional<Json>> lookUp(Json body) const;

    std::string host_;
    unsigned short port_;
    std::string projectId_;
};

}  // namespace tessaran::service
