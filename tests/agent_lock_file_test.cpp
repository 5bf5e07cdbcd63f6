/*
 * Checks how the agent picks the lock file that keeps a second agent from starting. It claims a
 * preferred file in a shared folder and, if something unsuitable stands there, warns and claims a
 * fallback in the user's own folder. Each case gets a new Place with its own paths and warnings,
 * and the lock lasts as long as the returned guard, so the guard has to stay in scope during the
 * checks.
 */
#include "host/agent_lock_file.hpp"
#include "app/platform/file_lock.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>

namespace tessaran::host {
namespace {

namespace fs = std::filesystem;

// Giving a file to another user id takes root. Without it the chown case is recorded as a failure
// and the remaining cases still run.
constexpr uid_t kNobody = 65534;

// True while somebody holds the lock on the file.
bool locked(const fs::path& file) {
    // When the lock is free, the probe takes it and gives it up on return. Errors other than
    // contention, such as a missing folder, count as not locked.
    std::error_code ec;
    auto probe = platform::FileLock::tryAcquire(file, ec);
    return ec && platform::isLockContention(ec);
}

struct Place {
    test::TempDir dir;
    fs::path preferred = dir / "tmp" / "quillarno.PowerAgent.0.lock";
    fs::path fallback = dir / "home" / ".config" / "Tessaran" / "quillarno.PowerAgent.lock";
    std::ostringstream warnings;

    // Creates the preferred folder only. The fallback's folder is left to the claim, whose
    // permissions for it are checked below.
    Place() { fs::create_directories(preferred.parent_path()); }
    std::unique_ptr<AgentInstanceGuard> claim() {
        return claimAgentLockFile(preferred, fallback, warnings);
    }
};

TEST(AgentLockFile, AFileOfThisUserIsUsedQuietly) {
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "made earlier" : "made now");
        Place place;
        if (existing) {
            test::writeFile(place.preferred, "");
            fs::permissions(place.preferred, fs::perms::owner_read | fs::perms::owner_write);
        }
        auto guard = place.claim();
        ASSERT_TRUE(guard);
        EXPECT_TRUE(locked(place.preferred));
        EXPECT_EQ(place.warnings.str(), "");
        EXPECT_FALSE(fs::exists(place.fallback));
        // The first guard is still held here, so the null result stands for a refusal and not for
        // a failed claim.
        EXPECT_EQ(place.claim(), nullptr) << "a second agent is refused";
        EXPECT_EQ(place.warnings.str(), "") << "quietly";
    }
}

// Another local user got to the shared folder first: the agent says so and guards itself with a
// lock file of its own, which a second agent finds as well.
TEST(AgentLockFile, AFileThatIsNotSafelyThisUsersIsPassedOver) {
    const auto linkTo = [](const fs::path& target) {
        return [target](const fs::path& lock) { fs::create_symlink(target, lock); };
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
        const char* problem;
    };
    // Lives outside the loop, so the link targets can be examined after all cases have run.
    test::TempDir elsewhere;
    const Case cases[] = {
        {"another user's file",
         [](const fs::path& lock) {
             test::writeFile(lock, "planted");
             fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);
             if (::chown(lock.c_str(), kNobody, kNobody) != 0) {
                 throw std::runtime_error("chown needs root");
             }
         },
         "belongs to another user"},
        {"a link to a file of this user", linkTo(elsewhere / "victim"), "is a link"},
        {"a link to nowhere", linkTo(elsewhere / "created-through-the-link"), "is a link"},
        {"a file others may write",
         [](const fs::path& lock) {
             test::writeFile(lock, "");
             fs::permissions(
                 lock, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write);
         },
         "may be written by other users"},
        {"a folder", [](const fs::path& lock) { fs::create_directories(lock); },
         "cannot be opened"},
    };
    test::writeFile(elsewhere / "victim", "data of this user");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Place place;
        try {
            c.plant(place.preferred);
        } catch (const std::runtime_error& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        auto guard = place.claim();
        ASSERT_TRUE(guard);
        EXPECT_TRUE(locked(place.fallback));
        // (A probe through a link would follow it.)
        if (fs::is_regular_file(fs::symlink_status(place.preferred))) {
            // The file passed over must not stay locked.
            EXPECT_FALSE(locked(place.preferred));
        }
        const std::string said = place.warnings.str();
        EXPECT_TRUE(
            said.starts_with("The agent's lock file " + place.preferred.string() + " " + c.problem))
            << said;
        EXPECT_NE(said.find("; using " + place.fallback.string() + " instead.\n"),
                  std::string::npos)
            << said;
        // The new folder is open to its owner alone (0700), so other users cannot plant a file
        // there as they can in the shared one.
        EXPECT_EQ(fs::status(place.fallback.parent_path()).permissions() & fs::perms::all,
                  fs::perms::owner_all);
        EXPECT_EQ(place.claim(), nullptr) << "a second agent finds the same fallback";
    }
    // Neither link was followed: the existing target kept its content and the missing one was not
    // created.
    EXPECT_EQ(test::readFile(elsewhere / "victim"), "data of this user");
    EXPECT_FALSE(fs::exists(elsewhere / "created-through-the-link"));
}

}  // namespace
}  // namespace tessaran::host
