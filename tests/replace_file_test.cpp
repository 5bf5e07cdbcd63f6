#include "app/platform/replace_file.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace tessaran::platform {
namespace {

namespace fs = std::filesystem;

std::optional<dev_t> deviceOf(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info.st_dev;
}

// A temporary on another file system than the file: the rename fails every time, as a rename
// fails on Windows while another program holds the files. The file must keep its old bytes (or
// stay absent), the error must reach the caller and the temporary must go.
TEST(ReplaceFile, AFailedRenameKeepsTheOldFileAndReportsTheError) {
    test::TempDir dir;
    const fs::path otherDevice = "/dev/shm";
    const auto here = deviceOf(dir.path());
    const auto there = deviceOf(otherDevice);
    if (!here || !there || *here == *there) {
        GTEST_SKIP() << "no second file system next to the test's folder";
    }
    const fs::path temporary =
        otherDevice / ("tessaran-replace-" + std::to_string(::getpid()) + ".tmp");
    struct Case {
        const char* name;
        std::optional<std::string> before;
    };
    const Case cases[] = {{"an existing file", std::string(R"({"secretProtected":"old"})")},
                          {"no file yet", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "agent.json";
        fs::remove(file);
        if (c.before) {
            test::writeFile(file, *c.before);
        }
        try {
            replaceFile(file, R"({"secretProtected":"new"})", temporary);
            ADD_FAILURE() << "the replacement succeeded";
        } catch (const fs::filesystem_error& e) {
            EXPECT_EQ(e.code(), std::errc::cross_device_link) << e.what();
            EXPECT_EQ(e.path2(), file);
        }
        ASSERT_EQ(fs::exists(file), c.before.has_value());
        if (c.before) {
            EXPECT_EQ(test::readFile(file), *c.before);
        }
        EXPECT_FALSE(fs::exists(temporary));
    }
}

TEST(ReplaceFile, ReplacesTheFileWhole) {
    test::TempDir dir;
    const fs::path file = dir / "agent.json";
    test::writeFile(file, "old");
    replaceFile(file, "new content", dir / "agent.json.tmp-1-2");
    EXPECT_EQ(test::readFile(file), "new content");
    EXPECT_FALSE(fs::exists(dir / "agent.json.tmp-1-2"));
}

}  // namespace
}  // namespace tessaran::platform
