#pragma once

#include "tools/tessaran_service/account_records.hpp"
#include "tools/tessaran_service/sqlite_database.hpp"

namespace tessaran::service {

// The account records in one SQLite database, in write-ahead-log mode with every commit synced to
// disk, so a killed service loses nothing it has answered for.
class SqliteAccountRecords final : public AccountRecords {
public:
    // The database must be open; its tables are made when missing. Throws SqliteError, or
    // std::runtime_error for a database written by a newer version of the service.
    explicit SqliteAccountRecords(SqliteDatabase database);

    // The version of the tables this code writes (the database's user_version).
    static constexpr int kSchemaVersion = 1;

    void transaction(const std::function<void()>& work) override;
    MfaRecord mfa(const std::string& uid) override;
    void putMfa(const std::string& uid, const MfaRecord& mfa) override;
    std::optional<DeviceRecord> device(const std::string& relayId) override;
    std::vector<DeviceRecord> devices(const std::string& uid) override;
    void putDevice(const DeviceRecord& device) override;
    void removeDevice(const std::string& relayId) override;
    std::vector<ClientRecord> clients(const std::string& uid) override;
    void putClient(const std::string& uid, const ClientRecord& client) override;
    Json profile(const std::string& uid) override;
    void putProfile(const std::string& uid, const Json& profile) override;
    std::vector<Json> signInAccounts() override;
    std::optional<Json> signInAccount(const std::string& localId) override;
    void putSignInAccount(const std::string& localId, const Json& account) override;
    void removeSignInAccount(const std::string& localId) override;
    std::string setting(const std::string& name) override;
    void putSetting(const std::string& name, const std::string& value) override;

private:
    SqliteDatabase db_;
};

}  // namespace tessaran::service
