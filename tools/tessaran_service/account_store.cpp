/*
 * Applies the rules for two-step verification, linked PCs, phones, profiles and sign-in records on
 * top of AccountRecords. A changing call reads the record, checks it, alters a copy and writes it
 * back inside one transaction, so a refusal thrown there leaves nothing behind; plain reads go
 * straight to records_. Two-step setup runs in order: beginSetup stores a pending secret, enable
 * confirms it with a code and hands out recovery codes, and verify then marks further sign-ins.
 * Those three code checks, with disable, share the failure count and lock kept in MfaRecord.
 */
#include "tools/tessaran_service/account_store.hpp"

#include "app/core/crypto.hpp"
#include "app/core/text.hpp"
#include "tools/tessaran_service/api_error.hpp"
#include "tools/tessaran_service/sqlite_account_records.hpp"
#include "tools/tessaran_service/totp.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

namespace tessaran::service {
namespace {

constexpr int kRecoveryCodeCount = 10;
constexpr int kFailuresBeforeLock = 5;
constexpr std::int64_t kLockSeconds = 60;

std::string hashOf(std::string_view text) {
    return crypto::toHex(crypto::sha256(text));
}

bool isHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "abcd-1234"; typed without the hyphen or in upper case it is the same code.
std::optional<std::string> normalRecoveryCode(const std::string& code) {
    std::string text = text::toLowerAscii(text::trim(code));
    // Brings both spellings to the stored form before hashing: "ABCD1234" and "abcd-1234" both end
    // as "abcd-1234". Any other shape gives nullopt, so it is never hashed.
    if (text.size() == 8 && isHex(text)) {
        text.insert(4, "-");
    }
    if (text.size() != 9 || text[4] != '-' || !isHex(text.substr(0, 4)) || !isHex(text.substr(5))) {
        return std::nullopt;
    }
    return text;
}

// Four random bytes give eight hex digits, and the hyphen after the fourth makes the exact form
// normalRecoveryCode returns. The two must agree, or the hashes would not match.
std::string newRecoveryCode() {
    std::string hex = crypto::toHex(crypto::randomBytes(4));
    hex.insert(4, "-");
    return hex;
}

// Percent-encodes all but the unreserved characters and "@" (allowed in a URI path).
std::string labelOf(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // std::isalnum is undefined for negative values, which a plain char can hold for bytes
        // above 127.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~' || c == '@') {
            out.push_back(c);
        } else {
            out += '%';
            // The high four bits give the first digit and the low four the second: a space, 0x20,
            // becomes "%20".
            out += kDigits[u >> 4];
            out += kDigits[u & 15];
        }
    }
    return out;
}

[[noreturn]] void wrongCode() {
    throw ApiError(400, "invalid_code", "The code is not correct. Check it and try again.");
}

[[noreturn]] void notEnabled() {
    throw ApiError(400, "not_enabled", "Two-step verification is not turned on for this account.");
}

}  // namespace

AccountStore::AccountStore()
    : AccountStore(std::make_unique<SqliteAccountRecords>(SqliteDatabase(":memory:"))) {}

AccountStore::AccountStore(std::unique_ptr<AccountRecords> records)
    : records_(std::move(records)) {}

AccountStore::CodeCheck AccountStore::checkCode(MfaRecord& mfa, const std::string& secret,
                                                const std::string& code, std::int64_t now,
                                                bool recoveryAllowed) {
    // Tested before the code is looked at, so even a correct one is refused during the lock. The
    // lock is over once now reaches lockedUntil.
    if (mfa.lockedUntil > now) {
        throw ApiError(429, "too_many_attempts",
                       "Too many wrong codes. Wait a minute, then try again.");
    }
    const std::string typed = text::trim(code);
    // The matched step is stored and passed in on the next check, which is how a used
    // authenticator code is kept from passing again.
    if (const auto step = matchTotp(secret, typed, now, mfa.lastUsedStep)) {
        mfa.lastUsedStep = *step;
        mfa.failures = 0;
        return CodeCheck::Passed;
    }
    if (recoveryAllowed) {
        if (const auto normal = normalRecoveryCode(typed)) {
            // Erasing is both the lookup and the spending of the code: it returns 1 when the hash
            // was there, and the hash is gone for the next try.
            if (mfa.recoveryCodeHashes.erase(hashOf(*normal)) == 1) {
                mfa.failures = 0;
                return CodeCheck::Passed;
            }
        }
    }
    // The fifth wrong code in a row sets the lock; at now = 1000 it lasts until 1060. The count
    // restarts at zero, so five more wrong codes are needed after that for the next lock.
    if (++mfa.failures >= kFailuresBeforeLock) {
        mfa.failures = 0;
        mfa.lockedUntil = now + kLockSeconds;
    }
    return CodeCheck::Wrong;
}

MfaStatus AccountStore::status(const SignIn& signIn) const {
    const MfaRecord mfa = records_->mfa(signIn.uid);
    if (!mfa.enabled) {
        return {};
    }
    // Verification belongs to one sign-in, recognised by its auth time, so another sign-in of the
    // same account has to pass a code itself.
    return {true, mfa.verifiedSignIns.count(signIn.authTime) > 0};
}

MfaSetup AccountStore::beginSetup(const SignIn& signIn) {
    MfaSetup setup;
    records_->transaction([&] {
        MfaRecord mfa = records_->mfa(signIn.uid);
        if (mfa.enabled) {
            throw ApiError(409, "already_enabled",
                           "Two-step verification is already turned on for this account.");
        }
        // Each call replaces the pending secret, so an authenticator set up from an earlier,
        // unconfirmed call no longer matches. Nothing is enabled until enable sees a code made
        // from this secret.
        mfa.pendingSecret = newTotpSecret();
        records_->putMfa(signIn.uid, mfa);
        const std::string label =
            "quillarno:" + labelOf(signIn.email.empty() ? signIn.uid : signIn.email);
        setup = {mfa.pendingSecret,
                 "otpauth://totp/" + label + "?secret=" + mfa.pendingSecret + "&issuer=quillarno"};
    });
    return setup;
}

std::vector<std::string> AccountStore::enable(const SignIn& signIn, const std::string& code,
                                              std::int64_t now) {
    std::vector<std::string> codes;
    // Kept outside the transaction so that a wrong code is thrown after the commit. Throwing
    // inside would roll back the failure count and the lock, and guesses would never add up.
    // verify and disable follow the same order.
    CodeCheck check = CodeCheck::Wrong;
    records_->transaction([&] {
        MfaRecord mfa = records_->mfa(signIn.uid);
        if (mfa.enabled) {
            throw ApiError(409, "already_enabled",
                           "Two-step verification is already turned on for this account.");
        }
        if (mfa.pendingSecret.empty()) {
            throw ApiError(400, "no_setup", "Start the authenticator setup again.");
        }
        // Recovery codes are not accepted here, because they are handed out only once this check
        // has passed.
        check = checkCode(mfa, mfa.pendingSecret, code, now, false);
        if (check == CodeCheck::Passed) {
            mfa.enabled = true;
            mfa.secret = std::exchange(mfa.pendingSecret, {});
            mfa.recoveryCodeHashes.clear();
            // Loops on the count of distinct codes: a repeated hash is not inserted and its code
            // is dropped, so the caller gets ten different ones. Only hashes are stored, so this
            // return value is the one chance to show the codes.
            while (codes.size() < kRecoveryCodeCount) {
                std::string recovery = newRecoveryCode();
                if (mfa.recoveryCodeHashes.insert(hashOf(recovery)).second) {
                    codes.push_back(std::move(recovery));
                }
            }
            // The sign-in that enabled verification has just proved a code, so it need not call
            // verify.
            mfa.verifiedSignIns = {signIn.authTime};
        }
        records_->putMfa(signIn.uid, mfa);
    });
    if (check == CodeCheck::Wrong) {
        wrongCode();
    }
    return codes;
}

void AccountStore::verify(const SignIn& signIn, const std::string& code, std::int64_t now) {
    CodeCheck check = CodeCheck::Wrong;
    records_->transaction([&] {
        MfaRecord mfa = records_->mfa(signIn.uid);
        if (!mfa.enabled) {
            notEnabled();
        }
        check = checkCode(mfa, mfa.secret, code, now, true);
        if (check == CodeCheck::Passed) {
            mfa.verifiedSignIns.insert(signIn.authTime);
        }
        // Written for a wrong code too, since checkCode has changed the failure count in this
        // copy.
        records_->putMfa(signIn.uid, mfa);
    });
    if (check == CodeCheck::Wrong) {
        wrongCode();
    }
}

void AccountStore::disable(const SignIn& signIn, const std::string& code, std::int64_t now) {
    CodeCheck check = CodeCheck::Wrong;
    records_->transaction([&] {
        MfaRecord mfa = records_->mfa(signIn.uid);
        if (!mfa.enabled) {
            notEnabled();
        }
        check = checkCode(mfa, mfa.secret, code, now, true);
        // A passed check stores a blank record, which drops the secret, the recovery codes and the
        // verified sign-ins together. A wrong one stores the counted failure.
        records_->putMfa(signIn.uid, check == CodeCheck::Passed ? MfaRecord{} : mfa);
    });
    if (check == CodeCheck::Wrong) {
        wrongCode();
    }
}

// An account without two-step verification has verified = false, so it is refused here as well.
void AccountStore::requireVerified(const SignIn& signIn) const {
    if (!status(signIn).verified) {
        throw ApiError(403, "mfa_required",
                       "Complete two-step verification for this sign-in first.");
    }
}

void AccountStore::link(const std::string& uid, const std::string& relayId, const std::string& name,
                        const std::string& adminKey, std::int64_t nowMs) {
    records_->transaction([&] {
        auto device = records_->device(relayId);
        if (device && device->ownerUid != uid) {
            throw ApiError(409, "owned_by_other", "This PC is linked to another account.");
        }
        // The link time is set for a new link only; linking again keeps the first time and
        // replaces the name and key hash.
        if (!device) {
            device = DeviceRecord{relayId, uid, {}, {}, nowMs};
        }
        device->name = name;
        device->adminKeyHash = hashOf(adminKey);
        records_->putDevice(*device);
    });
}

void AccountStore::unlink(const std::string& uid, const std::string& relayId) {
    records_->transaction([&] {
        const auto device = records_->device(relayId);
        // An unknown PC and one linked to another account get the same answer, so the caller
        // cannot tell them apart.
        if (!device || device->ownerUid != uid) {
            throw ApiError(404, "not_found", "This PC is not linked to your account.");
        }
        records_->removeDevice(relayId);
    });
}

std::vector<DeviceRecord> AccountStore::devices(const std::string& uid) const {
    return records_->devices(uid);
}

std::optional<DeviceRecord> AccountStore::device(const std::string& relayId) const {
    return records_->device(relayId);
}

bool AccountStore::adminKeyMatches(const std::string& relayId, const std::string& adminKey) const {
    const auto found = device(relayId);
    // The comparison takes the same time wherever the hashes differ, so timing does not show how
    // much of a guess matched.
    return found && crypto::constantTimeEquals(found->adminKeyHash, hashOf(adminKey));
}

void AccountStore::requireAdmin(const std::string& uid, const std::string& relayId,
                                const std::string& adminKey) const {
    const auto found = device(relayId);
    if (!found || found->ownerUid != uid) {
        throw ApiError(403, "not_linked", "This PC is not linked to your account.");
    }
    if (!crypto::constantTimeEquals(found->adminKeyHash, hashOf(adminKey))) {
        throw ApiError(403, "invalid_admin_key", "This PC could not prove that it is linked.");
    }
}

void AccountStore::touchClient(const std::string& uid, const ClientInfo& info,
                               const std::string& ip, std::int64_t nowMs) {
    records_->transaction([&] {
        const auto list = records_->clients(uid);
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const ClientRecord& c) { return c.info.id == info.id; });
        if (it == list.end()) {
            records_->putClient(uid, ClientRecord{info, nowMs, nowMs, ip, false});
            return;
        }
        // Refused before anything is written, so the last-seen time and address of a removed phone
        // stay as they were.
        if (it->removed) {
            throw ApiError(403, "client_removed",
                           "This phone was removed from the account. Restore it on the PC first.");
        }
        // Starting from the stored record keeps firstSeenMs, which a record built from info alone
        // would lose.
        ClientRecord client = *it;
        client.info = info;
        client.lastSeenMs = nowMs;
        client.lastIp = ip;
        records_->putClient(uid, client);
    });
}

std::vector<ClientRecord> AccountStore::clients(const std::string& uid) const {
    return records_->clients(uid);
}

void AccountStore::setClientRemoved(const std::string& uid, const std::string& clientId,
                                    bool removed) {
    records_->transaction([&] {
        const auto list = records_->clients(uid);
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const ClientRecord& c) { return c.info.id == clientId; });
        if (it == list.end()) {
            throw ApiError(404, "not_found", "This phone is not known for your account.");
        }
        ClientRecord client = *it;
        client.removed = removed;
        records_->putClient(uid, client);
    });
}

bool AccountStore::clientAllowed(const std::string& uid, const std::string& clientId) const {
    const auto list = records_->clients(uid);
    // A phone the account has never seen is not allowed either; touchClient has to add it first.
    return std::any_of(list.begin(), list.end(),
                       [&](const ClientRecord& c) { return c.info.id == clientId && !c.removed; });
}

Json AccountStore::profile(const std::string& uid) const {
    return records_->profile(uid);
}

Json AccountStore::saveProfile(const std::string& uid, Json profile) {
    records_->transaction([&] { records_->putProfile(uid, profile); });
    return profile;
}

std::vector<Json> AccountStore::signInAccounts() const {
    return records_->signInAccounts();
}

std::optional<Json> AccountStore::signInAccount(const std::string& localId) const {
    return records_->signInAccount(localId);
}

void AccountStore::saveSignInAccount(const Json& account) {
    const auto id = account.find("localId");
    if (!account.is_object() || id == account.end() || !id->is_string() ||
        id->get_ref<const std::string&>().empty()) {
        throw std::invalid_argument("An account record needs its localId.");
    }
    records_->transaction([&] { records_->putSignInAccount(id->get<std::string>(), account); });
}

void AccountStore::removeSignInAccount(const std::string& localId) {
    records_->transaction([&] { records_->removeSignInAccount(localId); });
}

// Removal and refilling share one transaction, so a record without a localId throws and the old
// set stays. saveSignInAccount starts its own transaction inside this one, so
// AccountRecords::transaction has to accept nested calls.
void AccountStore::replaceSignInAccounts(const std::vector<Json>& accounts) {
    records_->transaction([&] {
        for (const auto& kept : records_->signInAccounts()) {
            records_->removeSignInAccount(kept.value("localId", ""));
        }
        for (const auto& account : accounts) {
            saveSignInAccount(account);
        }
    });
}

std::string AccountStore::capabilityKey() {
    std::string key;
    // Reading and creating in one transaction keeps two first callers from each making a key. The
    // 32 random bytes are stored as 64 hex digits.
    records_->transaction([&] {
        key = records_->setting("capability_key");
        if (key.empty()) {
            key = crypto::toHex(crypto::randomBytes(32));
            records_->putSetting("capability_key", key);
        }
    });
    return key;
}

}  // namespace tessaran::service
