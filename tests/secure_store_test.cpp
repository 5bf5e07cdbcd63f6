#include "app/store/secure_store.hpp"
#include "tests/support/async.hpp"
#include "tests/support/plain_protector.hpp"
#include "tests/support/temp_dir.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace tessaran {
namespace {

using platform::SecureStore;
using namespace boost::asio::experimental::awaitable_operators;

class SecureStoreTest : public ::testing::Test {
protected:
    std::optional<std::string> read(const std::string& key) {
        return test::runUntilDone(io, store.read(key));
    }

    boost::asio::io_context io;
    test::TempDir dir;
    test::PlainProtector protector;
    SecureStore store{dir / "folder" / "secure-store.json", protector};
};

TEST_F(SecureStoreTest, KeepsValuesOnlyInProtectedFormAndAcrossInstances) {
    EXPECT_EQ(read("mark"), std::nullopt);
    test::runUntilDone(io, store.write("mark", "uid:1700000000"));
    test::runUntilDone(io, store.write("token", "refresh"));

    const std::string file = test::readFile(dir / "folder" / "secure-store.json");
    EXPECT_NE(file.find("plain:uid:1700000000"), std::string::npos) << file;

    SecureStore again(dir / "folder" / "secure-store.json", protector);
    EXPECT_EQ(test::runUntilDone(io, again.read("mark")), "uid:1700000000");
    EXPECT_EQ(test::runUntilDone(io, again.read("token")), "refresh");

    struct stat info {};
    ASSERT_EQ(::stat((dir / "folder" / "secure-store.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    ASSERT_EQ(::stat((dir / "folder").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700);
}

TEST_F(SecureStoreTest, RemoveDeletesOneKeyAndToleratesAbsentOnes) {
    test::runUntilDone(io, store.write("a", "1"));
    test::runUntilDone(io, store.write("b", "2"));
    test::runUntilDone(io, store.remove("a"));
    test::runUntilDone(io, store.remove("never-there"));
    EXPECT_EQ(read("a"), std::nullopt);
    EXPECT_EQ(read("b"), "2");
}

TEST_F(SecureStoreTest, OverlappingWritesKeepEveryKey) {
    test::runUntilDone(io, [&]() -> boost::asio::awaitable<void> {
        co_await (store.write("a", "1") && store.write("b", "2") && store.write("c", "3"));
    }());
    EXPECT_EQ(read("a"), "1");
    EXPECT_EQ(read("b"), "2");
    EXPECT_EQ(read("c"), "3");
}

// Two windows of the same user change the store at once, each a process of its own: one writes
// its keys and removes each one's predecessor, the other only writes. Every key written is there
// afterwards and no removed key comes back.
TEST_F(SecureStoreTest, TwoProcessesNeitherLoseKeysNorUndoRemovals) {
    constexpr int kRounds = 50;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    const auto file = dir / "folder" / "secure-store.json";
    auto child = [&](char name, bool removePrevious) {
        const pid_t pid = ::fork();
        if (pid != 0) {
            return pid;
        }
        ::close(start[1]);
        char go = 0;
        int code = ::read(start[0], &go, 1) == 1 ? 0 : 3;
        try {
            agent::LockPolicy quick;
            quick.firstPause = std::chrono::milliseconds(1);
            quick.doublingLimit = std::chrono::milliseconds(8);
            boost::asio::io_context own;
            SecureStore writer(file, protector, quick);
            for (int i = 0; i < kRounds && code == 0; ++i) {
                const std::string key = std::string(1, name) + "-" + std::to_string(i);
                test::runUntilDone(own, writer.write(key, "value " + key));
                if (removePrevious && i > 0) {
                    test::runUntilDone(
                        own, writer.remove(std::string(1, name) + "-" + std::to_string(i - 1)));
                }
            }
        } catch (...) {
            code = 4;
        }
        ::_exit(code);
    };
    const pid_t removing = child('a', true);
    const pid_t writing = child('b', false);
    ::close(start[0]);
    ASSERT_EQ(::write(start[1], "gg", 2), 2);
    ::close(start[1]);
    for (const pid_t pid : {removing, writing}) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    int lost = 0;
    int undone = 0;
    for (int i = 0; i < kRounds; ++i) {
        const std::string b = "b-" + std::to_string(i);
        lost += read(b) == "value " + b ? 0 : 1;
        const std::string a = "a-" + std::to_string(i);
        if (i + 1 < kRounds) {
            undone += read(a).has_value() ? 1 : 0;
        } else {
            lost += read(a) == "value " + a ? 0 : 1;
        }
    }
    EXPECT_EQ(lost, 0) << "keys written and then lost";
    EXPECT_EQ(undone, 0) << "removed keys that came back";
    EXPECT_TRUE(std::filesystem::exists(store.lockFile()));
}

TEST_F(SecureStoreTest, UndecodableOrDamagedContentReadsAsAbsent) {
    test::writeFile(dir / "folder" / "secure-store.json", R"({"a":"not protected","b":5})");
    EXPECT_EQ(read("a"), std::nullopt);
    EXPECT_EQ(read("b"), std::nullopt);

    test::writeFile(dir / "folder" / "secure-store.json", "{broken");
    EXPECT_EQ(read("a"), std::nullopt);
    test::runUntilDone(io, store.write("a", "fresh"));
    EXPECT_EQ(read("a"), "fresh");
}

}  // namespace
}  // namespace tessaran
