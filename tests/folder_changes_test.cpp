/*
 * Checks a folder watcher that is polled: look() tells whether anything happened in the folder
 * since the look before it. The tests alter a real temporary folder and then look twice, expecting
 * Changed and then Unchanged, so a change may be neither missed nor reported again. Each answer
 * depends on the calls before it, so an extra look between a change and its check would use the
 * change up.
 */
#include "app/platform/folder_changes.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tessaran {
namespace {

using Look = platform::FolderChanges::Look;

void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file) << text;
}

TEST(FolderChanges, EachChangeShowsOnceAtTheNextLook) {
    test::TempDir dir;
    const auto folder = dir / "Tessaran";
    platform::FolderChanges changes(folder);
    EXPECT_EQ(changes.look(), Look::Unknown);  // no folder yet

    std::filesystem::create_directory(folder);
    EXPECT_EQ(changes.look(), Look::Changed);  // the watch begins
    EXPECT_EQ(changes.look(), Look::Unchanged);

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The cases build on each other and must keep this order: the first creates agent.json, the
    // later ones rewrite or replace it, and the last removes it.
    const std::vector<Case> cases = {
        {"new file", [&] { write(folder / "agent.json", "{}"); }},
        {"written in place, same size", [&] { write(folder / "agent.json", "[]"); }},
        {"replaced by rename",
         [&] {
             write(folder / "agent.json.tmp-1", R"({"n":1})");
             std::filesystem::rename(folder / "agent.json.tmp-1", folder / "agent.json");
         }},
        {"mode",
         [&] {
             std::filesystem::permissions(
                 folder / "agent.json",
                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
         }},
        {"another process",
         [&] {
             // The child leaves through _exit so that it runs no exit handlers inherited from the
             // test process, and waitpid makes sure its write is finished before the parent looks.
             const pid_t child = ::fork();
             if (child == 0) {
                 write(folder / "agent.json", R"({"n":2})");
                 ::_exit(0);
             }
             ::waitpid(child, nullptr, 0);
         }},
        {"removed", [&] { std::filesystem::remove(folder / "agent.json"); }},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(changes.look(), Look::Changed) << c.what;
        EXPECT_EQ(changes.look(), Look::Unchanged) << c.what;
    }
}

TEST(FolderChanges, AFolderMovedAsideAndMadeAgainIsWatchedAgain) {
    test::TempDir dir;
    const auto folder = dir / "Tessaran";
    std::filesystem::create_directory(folder);
    platform::FolderChanges changes(folder);
    ASSERT_EQ(changes.look(), Look::Changed);
    ASSERT_EQ(changes.look(), Look::Unchanged);

    std::filesystem::rename(folder, dir / "Tessaran.old");
    EXPECT_EQ(changes.look(), Look::Changed);
    std::filesystem::create_directory(folder);
    EXPECT_EQ(changes.look(), Look::Changed);  // watching the new folder from here
    // A write in the renamed folder must go unseen: the watch belongs to the path, not to the
    // directory that used to be there.
    write(dir / "Tessaran.old" / "agent.json", "{}");
    EXPECT_EQ(changes.look(), Look::Unchanged);
    write(folder / "agent.json", "{}");
    EXPECT_EQ(changes.look(), Look::Changed);

    std::filesystem::remove_all(folder);
    // Losing a watched folder counts as one change; only the look after that reports Unknown.
    EXPECT_EQ(changes.look(), Look::Changed);
    EXPECT_EQ(changes.look(), Look::Unknown);
}

}  // namespace
}  // namespace tessaran
