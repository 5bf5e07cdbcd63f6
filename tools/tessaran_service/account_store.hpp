#pragma once

#include "app/core/json.hpp"
#include "tools/tessaran_service/account_records.hpp"
#include "tools/tessaran_service/id_token_verifier.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaran::service {

struct MfaSetup {
    std::string secret;  // base32
    std::string uri;     // otpauth://
};

struct MfaStatus {
    bool enabled = false;
    bool verified = false;
};

// Every account's state and the rules that change it, kept in AccountRecords: each call reads
// and writes its records in one transaction. Refusals throw ApiError with the code the caller
// sees. Times are Unix seconds unless named ...Ms.
class AccountStore {
public:
    // Records in a private SQLite database in memory, gone with the store.
    AccountStore();
    explicit AccountStore(std::unique_ptr<AccountRecords> records);

    // Two-step verification. Authenticator codes pass within one 30-second step either side and
    // never twice; recovery codes pass once each. Repeated wrong codes lock the account's code
    // checks for a while.
    MfaStatus status(const SignIn& signIn) const;
    MfaSetup beginSetup(const SignIn& signIn);
    std::vector<std::string> enable(const SignIn& signIn, const std::string& code,
                                    std::int64_t now);
    void verify(const SignIn& signIn, const std::string& code, std::int64_t now);
    void disable(const SignIn& signIn, const std::string& code, std::int64_t now);
    // Throws 403 "mfa_required" unless this sign-in passed two-step verification.
    void requireVerified(const SignIn& signIn) const;

    // Links the relay id to the account, or refreshes the name and admin key of an existing link
    // of the same account; another account's link throws 409 "owned_by_other".
    void link(const std::string& uid, const std::string& relayId, const std::string& name,
              const std::string& adminKey, std::int64_t nowMs);
    void unlink(const std::string& uid, const std::string& relayId);
    std::vector<DeviceRecord> devices(const std::string& uid) const;
    std::optional<DeviceRecord> device(const std::string& relayId) const;
    // True when the relay id is linked and the admin key is the one it was linked with.
    bool adminKeyMatches(const std::string& relayId, const std::string& adminKey) const;
    // Throws unless the relay id is linked to this account with this admin key.
    void requireAdmin(const std::string& uid, const std::string& relayId,
                      const std::string& adminKey) const;

    // Adds or refreshes a phone of the account; throws 403 "client_removed" for a removed one.
    void touchClient(const std::string& uid, const ClientInfo& info, const std::string& ip,
                     std::int64_t nowMs);
    std::vector<ClientRecord> clients(const std::string& uid) const;
    void setClientRemoved(const std::string& uid, const std::string& clientId, bool removed);
    bool clientAllowed(const std::string& uid, const std::string& clientId) const;

    Json profile(const std::string& uid) const;
    Json saveProfile(const std::string& uid, Json profile);

    // The sign-in service's own record of each account (a user as Firebase Authentication exports
    // it, with "localId"), kept here so an account and its state share one database.
    std::vector<Json> signInAccounts() const;
    std::optional<Json> signInAccount(const std::string& localId) const;
    // Throws std::invalid_argument for a record without a "localId" text.
    void saveSignInAccount(const Json& account);
    void removeSignInAccount(const std::string& localId);
    // Makes the kept records exactly these, in one transaction.
    void replaceSignInAccounts(const std::vector<Json>& accounts);

    // The key that signs relay capabilities, made once and kept, so capabilities outlive a
    // restart of the service.
    std::string capabilityKey();

private:
    enum class CodeCheck { Passed, Wrong };
    // Checks a code against the authenticator and, when allowed, the recovery codes, and counts
    // the outcome into mfa; throws 429 while the checks are locked.
    static CodeCheck checkCode(MfaRecord& mfa, const std::string& secret, const std::string& code,
                               std::int64_t now, bool recoveryAllowed);

    std::unique_ptr<AccountRecords> records_;
};

}  // namespace tessaran::service
