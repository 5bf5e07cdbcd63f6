/*
 * Stores account data as rows of one SQLite database, working through the SqliteDatabase it owns.
 * Opening prepares the connection and the tables; after that a read binds its key, steps through
 * the rows and builds plain records, while a write replaces or upserts whole records. Profiles and
 * sign-in accounts are kept as JSON text and parsed again on reading, and text that does not parse
 * to an object counts as absent. A caller that reads a record, changes it and puts it back should
 * do so inside transaction(), which the nested transaction of putMfa() then joins.
 */
#include "tools/tessaran_service/sqlite_account_records.hpp"

#include <stdexcept>

namespace tessaran::service {
namespace {

// Phones and PCs keep the order they were added in through their row ids.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS sign_in_accounts (
    local_id TEXT PRIMARY KEY,
    account TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS mfa (
    uid TEXT PRIMARY KEY,
    enabled INTEGER NOT NULL,
    secret TEXT NOT NULL,
    pending_secret TEXT NOT NULL,
    last_used_step INTEGER NOT NULL,
    failures INTEGER NOT NULL,
    locked_until INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS recovery_codes (
    uid TEXT NOT NULL,
    code_hash TEXT NOT NULL,
    PRIMARY KEY (uid, code_hash)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS verified_sign_ins (
    uid TEXT NOT NULL,
    auth_time INTEGER NOT NULL,
    PRIMARY KEY (uid, auth_time)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS devices (
    relay_id TEXT NOT NULL UNIQUE,
    owner_uid TEXT NOT NULL,
    name TEXT NOT NULL,
    admin_key_hash TEXT NOT NULL,
    linked_at_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS devices_by_owner ON devices (owner_uid);
CREATE TABLE IF NOT EXISTS clients (
    uid TEXT NOT NULL,
    id TEXT NOT NULL,
    name TEXT NOT NULL,
    platform TEXT NOT NULL,
    model TEXT NOT NULL,
    os_version TEXT NOT NULL,
    app_version TEXT NOT NULL,
    first_seen_ms INTEGER NOT NULL,
    last_seen_ms INTEGER NOT NULL,
    last_ip TEXT NOT NULL,
    removed INTEGER NOT NULL,
    UNIQUE (uid, id)
);
CREATE TABLE IF NOT EXISTS profiles (
    uid TEXT PRIMARY KEY,
    profile TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS settings (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)sql";

// Reads columns by position, so a SELECT that feeds it must list relay_id, owner_uid, name,
// admin_key_hash and linked_at_ms in that order. device() and devices() both do; a column added to
// one has to be added to the other and here.
DeviceRecord deviceAt(const SqliteStatement& row) {
    return DeviceRecord{row.text(0), row.text(1), row.text(2), row.text(3), row.integer(4)};
}

}  // namespace

// Takes over the connection and sets it up before the first transaction, because SQLite does not
// change the journal mode or the synchronous level inside one. If a step throws, the member db_ is
// destroyed and the connection closes with it.
SqliteAccountRecords::SqliteAccountRecords(SqliteDatabase database) : db_(std::move(database)) {
    // Comes first so that the statements below, too, wait up to 5 seconds for a lock held by
    // another connection instead of failing at once with SQLITE_BUSY.
    db_.exec("PRAGMA busy_timeout = 5000");
    // The journal mode is kept in the file; asking for it also reads the header, so a file that
    // is no database fails here.
    const std::string journal = db_.value("PRAGMA journal_mode = WAL");
    // SQLite answers with the mode really in force, not with an error, when it cannot switch. A
    // ":memory:" database has no log file and reports "memory", which is accepted.
    if (journal != "wal" && journal != "memory") {
        throw std::runtime_error("The database cannot keep a write-ahead log.");
    }
    // In write-ahead-log mode the NORMAL level may leave the latest commits unsynced, so a power
    // cut could drop them; FULL syncs the log at each commit.
    db_.exec("PRAGMA synchronous = FULL");
    // A new file reports 0, which passes the check and is raised to kSchemaVersion below. With
    // kSchemaVersion at 1, a file marked 2 is refused before a table is touched.
    const int version = std::stoi(db_.value("PRAGMA user_version"));
    if (version > kSchemaVersion) {
        throw std::runtime_error("The database was written by a newer version of the service.");
    }
    // The tables and the version number are committed together, so a crash in between cannot leave
    // a version mark without its tables. IF NOT EXISTS makes this harmless on an existing
    // database, but it also means that an edited column list does not alter a table that is
    // already there.
    db_.transaction([&] {
        db_.exec(kSchema);
        db_.exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    });
}

// The work is expected to call back into this object: its reads and writes use the same connection
// and so belong to the transaction.
void SqliteAccountRecords::transaction(const std::function<void()>& work) {
    db_.transaction(work);
}

// Gathers one record from three tables: the single mfa row, then the recovery code hashes and the
// verified sign-in times. The mfa row decides whether there is a record; without it a default
// MfaRecord is returned and the other two tables are not read.
MfaRecord SqliteAccountRecords::mfa(const std::string& uid) {
    MfaRecord mfa;
    auto row = db_.prepare(
        "SELECT enabled, secret, pending_secret, last_used_step, failures, locked_until "
        "FROM mfa WHERE uid = ?");
    row.bind(1, uid);
    if (!row.step()) {
        return mfa;
    }
    mfa.enabled = row.integer(0) != 0;
    mfa.secret = row.text(1);
    mfa.pendingSecret = row.text(2);
    mfa.lastUsedStep = row.integer(3);
    mfa.failures = static_cast<int>(row.integer(4));
    mfa.lockedUntil = row.integer(5);
    auto codes = db_.prepare("SELECT code_hash FROM recovery_codes WHERE uid = ?");
    codes.bind(1, uid);
    while (codes.step()) {
        mfa.recoveryCodeHashes.insert(codes.text(0));
    }
    auto signIns = db_.prepare("SELECT auth_time FROM verified_sign_ins WHERE uid = ?");
    signIns.bind(1, uid);
    while (signIns.step()) {
        mfa.verifiedSignIns.insert(signIns.integer(0));
    }
    return mfa;
}

// Writes the record as a full replacement: a hash or sign-in time missing from mfa is gone
// afterwards. Using up a recovery code therefore means erasing it from the set and putting the
// record back. The three tables change in one transaction, so a failure half-way cannot leave a
// user without their codes.
void SqliteAccountRecords::putMfa(const std::string& uid, const MfaRecord& mfa) {
    db_.transaction([&] {
        db_.prepare(
               "INSERT OR REPLACE INTO mfa (uid, enabled, secret, pending_secret, last_used_step, "
               "failures, locked_until) VALUES (?, ?, ?, ?, ?, ?, ?)")
            .bind(1, uid)
            .bind(2, std::int64_t{mfa.enabled})
            .bind(3, mfa.secret)
            .bind(4, mfa.pendingSecret)
            .bind(5, mfa.lastUsedStep)
            .bind(6, std::int64_t{mfa.failures})
            .bind(7, mfa.lockedUntil)
            .run();
        // The old rows have to go before the inserts, since a hash that is kept would otherwise
        // collide with itself on the primary key (uid, code_hash).
        db_.prepare("DELETE FROM recovery_codes WHERE uid = ?").bind(1, uid).run();
        for (const auto& hash : mfa.recoveryCodeHashes) {
            db_.prepare("INSERT INTO recovery_codes (uid, code_hash) VALUES (?, ?)")
                .bind(1, uid)
                .bind(2, hash)
                .run();
        }
        // Same replacement as for the codes; here the key is (uid, auth_time).
        db_.prepare("DELETE FROM verified_sign_ins WHERE uid = ?").bind(1, uid).run();
        for (const auto authTime : mfa.verifiedSignIns) {
            db_.prepare("INSERT INTO verified_sign_ins (uid, auth_time) VALUES (?, ?)")
                .bind(1, uid)
                .bind(2, authTime)
                .run();
        }
    });
}

std::optional<DeviceRecord> SqliteAccountRecords::device(const std::string& relayId) {
    auto row = db_.prepare(
        "SELECT relay_id, owner_uid, name, admin_key_hash, linked_at_ms FROM devices "
        "WHERE relay_id = ?");
    row.bind(1, relayId);
    if (!row.step()) {
        return std::nullopt;
    }
    return deviceAt(row);
}

// Row ids grow as devices are inserted, so ordering by them lists the devices in the order they
// were first stored. A user without devices gets an empty vector.
std::vector<DeviceRecord> SqliteAccountRecords::devices(const std::string& uid) {
    auto rows = db_.prepare(
        "SELECT relay_id, owner_uid, name, admin_key_hash, linked_at_ms FROM devices "
        "WHERE owner_uid = ? ORDER BY rowid");
    rows.bind(1, uid);
    std::vector<DeviceRecord> out;
    while (rows.step()) {
        out.push_back(deviceAt(rows));
    }
    return out;
}

// Updates in place on a known relay_id instead of using INSERT OR REPLACE, which would delete the
// row and insert it under a new row id, moving the device to the end of devices(). A changed
// ownerUid hands the device to another user in the same write.
void SqliteAccountRecords::putDevice(const DeviceRecord& device) {
    db_.prepare(
           "INSERT INTO devices (relay_id, owner_uid, name, admin_key_hash, linked_at_ms) "
           "VALUES (?, ?, ?, ?, ?) ON CONFLICT (relay_id) DO UPDATE SET "
           "owner_uid = excluded.owner_uid, name = excluded.name, "
           "admin_key_hash = excluded.admin_key_hash, linked_at_ms = excluded.linked_at_ms")
        .bind(1, device.relayId)
        .bind(2, device.ownerUid)
        .bind(3, device.name)
        .bind(4, device.adminKeyHash)
        .bind(5, device.linkedAtMs)
        .run();
}

// Deleting an unknown relay id matches no row and is not an error.
void SqliteAccountRecords::removeDevice(const std::string& relayId) {
    db_.prepare("DELETE FROM devices WHERE relay_id = ?").bind(1, relayId).run();
}

// Rows flagged as removed are returned as well, with the flag as the last field, so the caller has
// to filter them where they are unwanted. The column numbers below follow the SELECT list.
std::vector<ClientRecord> SqliteAccountRecords::clients(const std::string& uid) {
    auto rows = db_.prepare(
        "SELECT id, name, platform, model, os_version, app_version, first_seen_ms, last_seen_ms, "
        "last_ip, removed FROM clients WHERE uid = ? ORDER BY rowid");
    rows.bind(1, uid);
    std::vector<ClientRecord> out;
    while (rows.step()) {
        out.push_back(ClientRecord{ClientInfo{rows.text(0), rows.text(1), rows.text(2),
                                              rows.text(3), rows.text(4), rows.text(5)},
                                   rows.integer(6), rows.integer(7), rows.text(8),
                                   rows.integer(9) != 0});
    }
    return out;
}

// Upserts by (uid, id) and keeps the row id, and with it the place in clients(). first_seen_ms is
// overwritten like the other columns, so a caller that updates a client must carry over the stored
// firstSeenMs.
void SqliteAccountRecords::putClient(const std::string& uid, const ClientRecord& client) {
    db_.prepare(
           "INSERT INTO clients (uid, id, name, platform, model, os_version, app_version, "
           "first_seen_ms, last_seen_ms, last_ip, removed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
           "?) "
           "ON CONFLICT (uid, id) DO UPDATE SET name = excluded.name, "
           "platform = excluded.platform, model = excluded.model, "
           "os_version = excluded.os_version, app_version = excluded.app_version, "
           "first_seen_ms = excluded.first_seen_ms, last_seen_ms = excluded.last_seen_ms, "
           "last_ip = excluded.last_ip, removed = excluded.removed")
        .bind(1, uid)
        .bind(2, client.info.id)
        .bind(3, client.info.name)
        .bind(4, client.info.platform)
        .bind(5, client.info.model)
        .bind(6, client.info.osVersion)
        .bind(7, client.info.appVersion)
        .bind(8, client.firstSeenMs)
        .bind(9, client.lastSeenMs)
        .bind(10, client.lastIp)
        .bind(11, std::int64_t{client.removed})
        .run();
}

Json SqliteAccountRecords::profile(const std::string& uid) {
    auto row = db_.prepare("SELECT profile FROM profiles WHERE uid = ?");
    row.bind(1, uid);
    if (!row.step()) {
        return Json::object();
    }
    // With exceptions switched off, bad text gives a discarded value that is not an object, so a
    // damaged profile reads as an empty one instead of failing the request.
    Json profile = Json::parse(row.text(0), nullptr, false);
    return profile.is_object() ? profile : Json::object();
}

void SqliteAccountRecords::putProfile(const std::string& uid, const Json& profile) {
    db_.prepare("INSERT OR REPLACE INTO profiles (uid, profile) VALUES (?, ?)")
        .bind(1, uid)
        .bind(2, profile.dump())
        .run();
}

// Sorted by local_id, which gives the same order on each call whatever the order of writes. Rows
// whose text is not a JSON object are left out, so the result can be shorter than the table.
std::vector<Json> SqliteAccountRecords::signInAccounts() {
    auto rows = db_.prepare("SELECT account FROM sign_in_accounts ORDER BY local_id");
    std::vector<Json> out;
    while (rows.step()) {
        Json account = Json::parse(rows.text(0), nullptr, false);
        if (account.is_object()) {
            out.push_back(std::move(account));
        }
    }
    return out;
}

// Gives nothing both for an unknown id and for a stored text that is not a JSON object, matching
// what signInAccounts() leaves out.
std::optional<Json> SqliteAccountRecords::signInAccount(const std::string& localId) {
    auto row = db_.prepare("SELECT account FROM sign_in_accounts WHERE local_id = ?");
    row.bind(1, localId);
    if (!row.step()) {
        return std::nullopt;
    }
    Json account = Json::parse(row.text(0), nullptr, false);
    return account.is_object() ? std::optional<Json>(std::move(account)) : std::nullopt;
}

// Replacing the row may change its row id, which does no harm here because accounts are listed by
// local_id. The id is stored as given and is not compared with the contents of account.
void SqliteAccountRecords::putSignInAccount(const std::string& localId, const Json& account) {
    db_.prepare("INSERT OR REPLACE INTO sign_in_accounts (local_id, account) VALUES (?, ?)")
        .bind(1, localId)
        .bind(2, account.dump())
        .run();
}

void SqliteAccountRecords::removeSignInAccount(const std::string& localId) {
    db_.prepare("DELETE FROM sign_in_accounts WHERE local_id = ?").bind(1, localId).run();
}

// A missing setting and one stored as empty text look the same to the caller.
std::string SqliteAccountRecords::setting(const std::string& name) {
    auto row = db_.prepare("SELECT value FROM settings WHERE name = ?");
    row.bind(1, name);
    return row.step() ? row.text(0) : std::string();
}

void SqliteAccountRecords::putSetting(const std::string& name, const std::string& value) {
    db_.prepare("INSERT OR REPLACE INTO settings (name, value) VALUES (?, ?)")
        .bind(1, name)
        .bind(2, value)
        .run();
}

}  // namespace tessaran::service
