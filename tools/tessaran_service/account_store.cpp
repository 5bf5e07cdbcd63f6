#include "tools/tessaran_service/account_store.hpp"

#include "app/core/crypto.hpp"
#include "app/core/text.hpp"
#include "tools/tessaran_service/api_error.hpp"
#include "tools/tessaran_service/totp.hpp"

#include <algorithm>
#include <cctype>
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
    if (text.size() == 8 && isHex(text)) {
        text.insert(4, "-");
    }
    if (text.size() != 9 || text[4] != '-' || !isHex(text.substr(0, 4)) || !isHex(text.substr(5))) {
        return std::nullopt;
    }
    return text;
}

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
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~' || c == '@') {
            out.push_back(c);
        } else {
            out += '%';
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

AccountStore::User& AccountStore::user(const std::string& uid) {
    return users_[uid];
}

const AccountStore::User* AccountStore::findUser(const std::string& uid) const {
    const auto it = users_.find(uid);
    return it == users_.end() ? nullptr : &it->second;
}

void AccountStore::checkCode(Mfa& mfa, const std::string& secret, const std::string& code,
                             std::int64_t now, bool recoveryAllowed) {
    if (mfa.lockedUntil > now) {
        throw ApiError(429, "too_many_attempts",
                       "Too many wrong codes. Wait a minute, then try again.");
    }
    const std::string typed = text::trim(code);
    if (const auto step = matchTotp(secret, typed, now, mfa.lastUsedStep)) {
        mfa.lastUsedStep = *step;
        mfa.failures = 0;
        return;
    }
    if (recoveryAllowed) {
        if (const auto normal = normalRecoveryCode(typed)) {
            if (mfa.recoveryCodeHashes.erase(hashOf(*normal)) == 1) {
                mfa.failures = 0;
                return;
            }
        }
    }
    if (++mfa.failures >= kFailuresBeforeLock) {
        mfa.failures = 0;
        mfa.lockedUntil = now + kLockSeconds;
    }
    wrongCode();
}

MfaStatus AccountStore::status(const SignIn& signIn) const {
    const User* found = findUser(signIn.uid);
    if (found == nullptr || !found->mfa.enabled) {
        return {};
    }
    return {true, found->mfa.verifiedSignIns.count(signIn.authTime) > 0};
}

MfaSetup AccountStore::beginSetup(const SignIn& signIn) {
    Mfa& mfa = user(signIn.uid).mfa;
    if (mfa.enabled) {
        throw ApiError(409, "already_enabled",
                       "Two-step verification is already turned on for this account.");
    }
    mfa.pendingSecret = newTotpSecret();
    const std::string label =
        "quillarno:" + labelOf(signIn.email.empty() ? signIn.uid : signIn.email);
    return {mfa.pendingSecret,
            "otpauth://totp/" + label + "?secret=" + mfa.pendingSecret + "&issuer=quillarno"};
}

std::vector<std::string> AccountStore::enable(const SignIn& signIn, const std::string& code,
                                              std::int64_t now) {
    Mfa& mfa = user(signIn.uid).mfa;
    if (mfa.enabled) {
        throw ApiError(409, "already_enabled",
                       "Two-step verification is already turned on for this account.");
    }
    if (mfa.pendingSecret.empty()) {
        throw ApiError(400, "no_setup", "Start the authenticator setup again.");
    }
    checkCode(mfa, mfa.pendingSecret, code, now, false);
    mfa.enabled = true;
    mfa.secret = std::exchange(mfa.pendingSecret, {});
    mfa.recoveryCodeHashes.clear();
    std::vector<std::string> codes;
    while (codes.size() < kRecoveryCodeCount) {
        std::string recovery = newRecoveryCode();
        if (mfa.recoveryCodeHashes.insert(hashOf(recovery)).second) {
            codes.push_back(std::move(recovery));
        }
    }
    mfa.verifiedSignIns = {signIn.authTime};
    return codes;
}

void AccountStore::verify(const SignIn& signIn, const std::string& code, std::int64_t now) {
    Mfa& mfa = user(signIn.uid).mfa;
    if (!mfa.enabled) {
        notEnabled();
    }
    checkCode(mfa, mfa.secret, code, now, true);
    mfa.verifiedSignIns.insert(signIn.authTime);
}

void AccountStore::disable(const SignIn& signIn, const std::string& code, std::int64_t now) {
    Mfa& mfa = user(signIn.uid).mfa;
    if (!mfa.enabled) {
        notEnabled();
    }
    checkCode(mfa, mfa.secret, code, now, true);
    mfa = Mfa{};
}

void AccountStore::requireVerified(const SignIn& signIn) const {
    if (!status(signIn).verified) {
        throw ApiError(403, "mfa_required",
                       "Complete two-step verification for this sign-in first.");
    }
}

void AccountStore::link(const std::string& uid, const std::string& relayId, const std::string& name,
                        const std::string& adminKey, std::int64_t nowMs) {
    const auto it = devices_.find(relayId);
    if (it != devices_.end() && it->second.ownerUid != uid) {
        throw ApiError(409, "owned_by_other", "This PC is linked to another account.");
    }
    if (it == devices_.end()) {
        devices_[relayId] = DeviceRecord{relayId, uid, name, hashOf(adminKey), nowMs};
        user(uid).deviceOrder.push_back(relayId);
        return;
    }
    it->second.name = name;
    it->second.adminKeyHash = hashOf(adminKey);
}

void AccountStore::unlink(const std::string& uid, const std::string& relayId) {
    const auto it = devices_.find(relayId);
    if (it == devices_.end() || it->second.ownerUid != uid) {
        throw ApiError(404, "not_found", "This PC is not linked to your account.");
    }
    devices_.erase(it);
    auto& order = user(uid).deviceOrder;
    order.erase(std::remove(order.begin(), order.end(), relayId), order.end());
}

std::vector<DeviceRecord> AccountStore::devices(const std::string& uid) const {
    std::vector<DeviceRecord> out;
    if (const User* found = findUser(uid)) {
        for (const auto& relayId : found->deviceOrder) {
            out.push_back(devices_.at(relayId));
        }
    }
    return out;
}

const DeviceRecord* AccountStore::device(const std::string& relayId) const {
    const auto it = devices_.find(relayId);
    return it == devices_.end() ? nullptr : &it->second;
}

bool AccountStore::adminKeyMatches(const std::string& relayId, const std::string& adminKey) const {
    const DeviceRecord* found = device(relayId);
    return found != nullptr && crypto::constantTimeEquals(found->adminKeyHash, hashOf(adminKey));
}

void AccountStore::requireAdmin(const std::string& uid, const std::string& relayId,
                                const std::string& adminKey) const {
    const DeviceRecord* found = device(relayId);
    if (found == nullptr || found->ownerUid != uid) {
        throw ApiError(403, "not_linked", "This PC is not linked to your account.");
    }
    if (!adminKeyMatches(relayId, adminKey)) {
        throw ApiError(403, "invalid_admin_key", "This PC could not prove that it is linked.");
    }
}

void AccountStore::touchClient(const std::string& uid, const ClientInfo& info,
                               const std::string& ip, std::int64_t nowMs) {
    auto& list = user(uid).clients;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const ClientRecord& c) { return c.info.id == info.id; });
    if (it == list.end()) {
        list.push_back(ClientRecord{info, nowMs, nowMs, ip, false});
        return;
    }
    if (it->removed) {
        throw ApiError(403, "client_removed",
                       "This phone was removed from the account. Restore it on the PC first.");
    }
    it->info = info;
    it->lastSeenMs = nowMs;
    it->lastIp = ip;
}

std::vector<ClientRecord> AccountStore::clients(const std::string& uid) const {
    const User* found = findUser(uid);
    return found == nullptr ? std::vector<ClientRecord>{} : found->clients;
}

void AccountStore::setClientRemoved(const std::string& uid, const std::string& clientId,
                                    bool removed) {
    auto& list = user(uid).clients;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const ClientRecord& c) { return c.info.id == clientId; });
    if (it == list.end()) {
        throw ApiError(404, "not_found", "This phone is not known for your account.");
    }
    it->removed = removed;
}

bool AccountStore::clientAllowed(const std::string& uid, const std::string& clientId) const {
    const User* found = findUser(uid);
    if (found == nullptr) {
        return false;
    }
    return std::any_of(found->clients.begin(), found->clients.end(),
                       [&](const ClientRecord& c) { return c.info.id == clientId && !c.removed; });
}

Json AccountStore::profile(const std::string& uid) const {
    const User* found = findUser(uid);
    return found == nullptr ? Json::object() : found->profile;
}

Json AccountStore::saveProfile(const std::string& uid, Json profile) {
    return user(uid).profile = std::move(profile);
}

}  // namespace tessaran::service
