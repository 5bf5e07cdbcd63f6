#include "app/store/secure_store.hpp"
#include "tests/support/async.hpp"
#include "tests/support/plain_protector.hpp"
#include "tests/support/temp_dir.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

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
