// The reference service's state in its SQLite file: every kind of write is there after the
// database is opened again, a failed code check still counts, and a file that cannot be read is
// kept aside and reported in one line rather than replaced.
#include "app/core/crypto.hpp"
#include "support/temp_dir.hpp"
#include "tools/tessaran_service/account_database.hpp"
#include "tools/tessaran_service/account_store.hpp"
#include "tools/tessaran_service/api_error.hpp"
#include "tools/tessaran_service/sqlite_database.hpp"
#include "tools/tessaran_service/totp.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessaran::service {
namespace {

namespace fs = std::filesystem;

// With the usual 30-second TOTP steps this is 20 seconds into a step: kStoreNow + 1 stays in that
// step, kStoreNow + 30 falls in the next.
constexpr std::int64_t kStoreNow = 1'700'000'000;

// The status of the ApiError the call throws; 0 when it does not throw one.
int refusal(const std::function<void()>& call) {
    // Only ApiError becomes a status. Another exception passes through and fails the test, so it
    // can't be mistaken for a refusal.
    try {
        call();
    } catch (const ApiError& e) {
        return e.status();
    }
    return 0;
}

class StoreOnDisk : public ::testing::Test {
protected:
    void SetUp() override { reopen(); }

    AccountStore& store() { return *store_; }
    // As a restarted service does: the old connection closed, the file opened anew.
    void reopen() {
        // make_unique runs before the assignment drops the old pointer, so without this reset both
        // connections would be open on the file at once.
        store_.reset();
        store_ = std::make_unique<AccountStore>(openAccountDatabase(
            dir / "service.db", [this](const std::string& line) { reports.push_back(line); }));
    }

    // Members are destroyed in reverse order: the store closes first, while the reports its
    // callback writes to and the directory holding its file still exist.
    test::TempDir dir;
    std::vector<std::string> reports;
    std::unique_ptr<AccountStore> store_;
};

// The entries of the table run in order on one database and build on each other: the recovery code
// used in the third step comes from the second, and the phone removed later is the one added
// before. They can't be reordered freely.
TEST_F(StoreOnDisk, EachWriteIsThereAfterTheDatabaseIsOpenedAgain) {
    // Three sign-ins of one account that differ only in their second value, so the checks can tell
    // what holds for the account from what holds for a single sign-in.
    const SignIn first{"alice", kStoreNow - 100, "alice@example.com"};
    const SignIn second{"alice", kStoreNow + 100, "alice@example.com"};
    const SignIn third{"alice", kStoreNow + 200, "alice@example.com"};
    const std::string relayId(64, 'c');
    const std::string adminKey(64, 'k');
    const ClientInfo phone{"phone-0001", "Pixel", "android", "Pixel 8", "15", "2.7.26"};
    const Json profile = {{"displayName", "Ada"}, {"avatarColor", 5}, {"theme", "dark"}};
    const Json account = {{"localId", "alice"},
                          {"email", "alice@example.com"},
                          {"emailVerified", true},
                          {"passwordHash", "fakeHash:salt=s:password=p"},
                          {"lastLoginAt", "1700000000000"}};
    // Filled by the write steps and read by later ones. The lambdas capture them by reference, so
    // they have to be declared outside the table.
    std::string secret;
    std::vector<std::string> recoveryCodes;
    std::string capabilityKey;

    struct Write {
        const char* name;
        std::function<void()> write;
        std::function<void()> check;
    };
    const Write writes[] = {
        {"sign-up", [&] { store().saveSignInAccount(account); },
         [&] {
             EXPECT_EQ(store().signInAccount("alice"), account);
             EXPECT_EQ(store().signInAccounts(), std::vector<Json>{account});
         }},
        {"enable two-step verification",
         [&] {
             // The secret is kept because the check needs it to compute the same code again.
             secret = store().beginSetup(first).secret;
             recoveryCodes = store().enable(first, totpCode(secret, kStoreNow), kStoreNow);
         },
         [&] {
             // Enabling verifies only the sign-in that did it. Another sign-in of the account sees
             // two-step verification enabled but still has to verify itself.
             EXPECT_TRUE(store().status(first).verified);
             EXPECT_TRUE(store().status(second).enabled);
             EXPECT_FALSE(store().status(second).verified);
             // The authenticator step it was enabled with stays used.
             EXPECT_EQ(
                 refusal([&] { store().verify(second, totpCode(secret, kStoreNow), kStoreNow); }),
                 400);
         }},
        {"use a recovery code",
         [&] { store().verify(second, recoveryCodes.at(0), kStoreNow + 60); },
         [&] {
             EXPECT_TRUE(store().status(second).verified);
             // The code is spent for the whole account: a third sign-in offering it at the very
             // same time gets 400 and stays unverified.
             EXPECT_EQ(refusal([&] { store().verify(third, recoveryCodes.at(0), kStoreNow + 60); }),
                       400);
             EXPECT_FALSE(store().status(third).verified);
         }},
        {"link a PC", [&] { store().link("alice", relayId, "Desk PC", adminKey, 1000); },
         [&] {
             // The record holds the SHA-256 of the admin key in hex, while adminKeyMatches below
             // is given the key itself.
             const DeviceRecord linked{relayId, "alice", "Desk PC",
                                       crypto::toHex(crypto::sha256(adminKey)), 1000};
             EXPECT_EQ(store().devices("alice"), std::vector<DeviceRecord>{linked});
             EXPECT_TRUE(store().adminKeyMatches(relayId, adminKey));
         }},
        {"add a phone", [&] { store().touchClient("alice", phone, "10.0.0.5", 2000); },
         [&] {
             // A single contact at 2000 fills both time values of the record.
             const ClientRecord added{phone, 2000, 2000, "10.0.0.5", false};
             EXPECT_EQ(store().clients("alice"), std::vector<ClientRecord>{added});
             EXPECT_TRUE(store().clientAllowed("alice", phone.id));
         }},
        {"remove the phone", [&] { store().setClientRemoved("alice", phone.id, true); },
         [&] {
             const auto clients = store().clients("alice");
             // An assertion that ends the check here, since clients[0] below would be out of range
             // on an empty list. Removal keeps the record and only flags it.
             ASSERT_EQ(clients.size(), 1u);
             EXPECT_TRUE(clients[0].removed);
             EXPECT_FALSE(store().clientAllowed("alice", phone.id));
         }},
        {"save a profile", [&] { store().saveProfile("alice", profile); },
         [&] {
             EXPECT_EQ(store().profile("alice"), profile);
             // A user without a saved profile gets an empty object, not an error.
             EXPECT_EQ(store().profile("bob"), Json::object());
         }},
        {"relay capability key", [&] { capabilityKey = store().capabilityKey(); },
         [&] {
             EXPECT_EQ(capabilityKey.size(), 64u);
             // Asking again after the reopening has to give the same key, so the first request
             // must have stored it.
             EXPECT_EQ(store().capabilityKey(), capabilityKey);
         }},
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(write.name);
        // The check runs only after the reopening, so it sees what reached the file and not what
        // the old store held in memory. The lambdas call store() each time and therefore reach the
        // new one.
        write.write();
        reopen();
        write.check();
    }
    EXPECT_TRUE(reports.empty());
}

// Five wrong codes are each refused with 400, and the sixth attempt gets 429 although its code is
// right. The count has to be saved even though the call that raises it throws, and it has to
// survive the reopening after each attempt.
TEST_F(StoreOnDisk, WrongCodesCountThoughTheirCallsFail) {
    const SignIn signIn{"alice", kStoreNow - 100, ""};
    const std::string secret = store().beginSetup(signIn).secret;
    store().enable(signIn, totpCode(secret, kStoreNow), kStoreNow);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(refusal([&] { store().verify(signIn, "000000", kStoreNow + 1); }), 400);
        reopen();
    }
    // The code of the next step is used because the one for kStoreNow was spent by enable and
    // would be refused for that reason instead.
    EXPECT_EQ(
        refusal([&] { store().verify(signIn, totpCode(secret, kStoreNow + 30), kStoreNow + 30); }),
        429);
}

TEST_F(StoreOnDisk, ARefusedChangeLeavesNothingBehind) {
    const std::string relayId(64, 'c');
    store().link("alice", relayId, "Desk PC", std::string(64, 'k'), 1000);
    // The relay already belongs to alice, so bob's attempt conflicts. The checks after the
    // reopening show that neither the owner nor the name changed and that bob gained no device.
    EXPECT_EQ(refusal([&] { store().link("bob", relayId, "Mine", std::string(64, 'b'), 2000); }),
              409);
    reopen();
    const auto device = store().device(relayId);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->ownerUid, "alice");
    EXPECT_EQ(device->name, "Desk PC");
    EXPECT_TRUE(store().devices("bob").empty());
}

// ---- The database file

std::vector<fs::path> keptAside(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().starts_with("service.db.corrupt-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// A database of the service, closed, with one of its pages overwritten.
std::string damagedDatabase(const fs::path& dir) {
    const auto file = dir / "damaged.db";
    {
        // The inner block closes this store before the file's bytes are read. A hundred profiles
        // with names of 300 characters are 30,000 characters, well over the four pages of 4096
        // bytes required below.
        AccountStore store(openAccountDatabase(file, [](const std::string&) {}));
        for (int i = 0; i < 100; ++i) {
            store.saveProfile("user" + std::to_string(i), {{"displayName", std::string(300, 'x')}});
        }
    }
    std::string bytes = test::readFile(file);
    // ASSERT macros can't be used in a function that returns a value, so the failure is recorded
    // by hand. The early return also keeps the fill below within the string.
    if (bytes.size() < 4 * 4096) {
        ADD_FAILURE() << "the database is smaller than expected: " << bytes.size();
        return bytes;
    }
    // Overwrites bytes 8192 to 12287, the third page. The file header in the first page stays
    // intact, so the file still looks like a database when it is opened.
    std::fill(bytes.begin() + 2 * 4096, bytes.begin() + 3 * 4096, '\x5a');
    return bytes;
}

TEST(AccountDatabase, AFileThatCannotBeReadIsKeptAsideReportedAndStartedAfresh) {
    test::TempDir dir;
    const auto file = dir / "service.db";
    const std::pair<const char*, std::string> cases[] = {
        {"not a database", std::string(5000, 'q')},
        {"a damaged page", damagedDatabase(dir.path())},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Each case must find exactly one file kept aside, so those of the case before are
        // removed. keptAside returns a finished list, so removing files doesn't disturb a
        // directory walk.
        for (const auto& old : keptAside(dir.path())) {
            fs::remove(old);
        }
        // The case before left its fresh database under this name.
        fs::remove(file);
        test::writeFile(file, bytes);
        std::vector<std::string> reports;
        auto records =
            openAccountDatabase(file, [&](const std::string& line) { reports.push_back(line); });

        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].find('\n'), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find("could not be read"), std::string::npos) << reports[0];
        const auto aside = keptAside(dir.path());
        ASSERT_EQ(aside.size(), 1u);
        // The report has to name the kept file, so that whoever reads the line can find it.
        EXPECT_NE(reports[0].find(aside[0].filename().string()), std::string::npos) << reports[0];
        // The damaged bytes are kept unchanged. Comparing inside EXPECT_TRUE keeps a mismatch from
        // printing the whole file.
        EXPECT_TRUE(test::readFile(aside[0]) == bytes);

        AccountStore store(std::move(records));
        store.saveProfile("alice", {{"theme", "dark"}});
        EXPECT_EQ(store.profile("alice"), (Json{{"theme", "dark"}}));
        // The mask drops the bits outside the permissions. The fresh file must be readable and
        // writable by its owner and nobody else.
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST(AccountDatabase, ADatabaseOfANewerServiceIsRefusedAndLeftAsItIs) {
    test::TempDir dir;
    const auto file = dir / "service.db";
    {
        AccountStore store(openAccountDatabase(file, [](const std::string&) {}));
        store.saveProfile("alice", {{"theme", "dark"}});
    }
    // The temporary connection closes at the end of this statement, before the bytes to compare
    // with are read.
    SqliteDatabase(file.string()).exec("PRAGMA user_version = 99");
    const std::string before = test::readFile(file);
    std::vector<std::string> reports;
    // A newer version is not treated as damage: the call throws, nothing is reported or moved
    // aside, and the file stays the same byte for byte.
    EXPECT_THROW(
        openAccountDatabase(file, [&](const std::string& line) { reports.push_back(line); }),
        std::runtime_error);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(keptAside(dir.path()).empty());
    EXPECT_TRUE(test::readFile(file) == before);
}

}  // namespace
}  // namespace tessaran::service
