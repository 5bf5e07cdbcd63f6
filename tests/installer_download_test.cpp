/*
 * Downloads a Windows installer from a local TLS service, checks what is stored and reported, and
 * then starts it. A download ends either in an InstallerFile that holds the checked file, or in an
 * exception with no file left in the temporary folder. Starting takes that InstallerFile and not a
 * bare path, so what runs is tied to what was checked. The fixture points TMPDIR at a folder of
 * its own, which lets tests look for leftovers and make file creation fail. Tests with a real
 * runner start shell scripts in place of an installer.
 */
#include "app/updates/installer_download.hpp"
#include "app/core/crypto.hpp"
#include "app/updates/installer_start.hpp"
#include "app/updates/update_error.hpp"
#include "app/updates/update_texts.hpp"
#include "support/async.hpp"
#include "support/fake_process_runner.hpp"
#include "support/temp_dir.hpp"
#include "support/test_download_service.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

namespace tessaran::updates {
namespace {

using namespace std::chrono_literals;
using Reply = test::TestDownloadService::Reply;
namespace fs = std::filesystem;

// Points the temporary folder of this process elsewhere for the life of the object.
class ScopedTempFolder {
public:
    explicit ScopedTempFolder(const fs::path& folder) {
        // The value is copied into a string at once, because the setenv below may invalidate the
        // pointer getenv returned.
        if (const char* old = std::getenv("TMPDIR")) {
            previous_ = old;
        }
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    // Puts back the exact earlier state, which includes not being set. Nested objects therefore
    // have to end in reverse order, as scopes make them do.
    ~ScopedTempFolder() {
        if (previous_) {
            ::setenv("TMPDIR", previous_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    // A copy would restore the variable a second time, possibly after another object had changed
    // it.
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

private:
    // Empty when the variable was not set, which differs from being set to an empty string.
    std::optional<std::string> previous_;
};

// Gives the same bytes on each run, from a linear congruential generator with a fixed seed. It
// takes the top byte of the state because the low bits of such a generator repeat after short
// periods.
std::string makeContent(std::size_t size) {
    std::string content(size, '\0');
    std::uint32_t state = 0x2545f491;
    for (char& c : content) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return content;
}

std::string upper(std::string text) {
    for (char& c : text) {
        // The cast matters: toupper is undefined for negative values, which a plain char can hold.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

struct InstallerDownloadTest : ::testing::Test {
    const test::TestCa& ca = test::trustedTestCa();
    boost::asio::io_context io;
    test::TestDownloadService service{io, ca.issue("DNS:localhost,IP:127.0.0.1")};
    test::TempDir temp;
    // Declared after the folder it points to, so on destruction TMPDIR is restored before the
    // folder goes away.
    ScopedTempFolder tempFolder{temp.path()};
    // Several pieces of the client's buffer, and not a multiple of it.
    const std::string content = makeContent(300 * 1024 + 123);
    // Computed from the member above, so it must stay declared after it.
    const std::string digest = crypto::toHex(crypto::sha256(content));
    // Collects the reports of each download in the test. It is not cleared between downloads
    // unless the test does so.
    std::vector<DownloadProgress> progress;

    static http::DownloadLimits quickLimits() {
        http::DownloadLimits limits;
        limits.connectTimeout = 2s;
        limits.answerTimeout = 2s;
        // Much shorter than the other two limits, so a stalled body ends the download soon.
        limits.inactivityTimeout = 300ms;
        return limits;
    }

    InstallerFile download(const std::string& url, const std::string& sha, std::uint64_t size) {
        return test::runUntilDone(
            io,
            downloadWindowsInstaller(
                url, sha, size, [this](const DownloadProgress& p) { progress.push_back(p); },
                quickLimits()),
            20s);
    }

    // The message the download fails with; fails the test when it succeeds.
    std::string failureOf(const std::string& url, const std::string& sha, std::uint64_t size) {
        try {
            // Kept in a variable so that the message for an unwanted success can name the stored
            // file.
            const auto file = download(url, sha, size);
            ADD_FAILURE() << "the download succeeded: " << file.path();
        } catch (const std::exception& e) {
            // Catches the common base, since failures arrive as different types, such as
            // UpdateError and http::ClientError, and the tests compare the text.
            return e.what();
        }
        return {};
    }

    // Matches by prefix because tests put other files in the same folder, such as the marker and
    // the swap file further down.
    std::vector<fs::path> leftovers() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(temp.path())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("quillarno-update-")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    Reply serving(std::string body) const {
        Reply reply;
        reply.body = std::move(body);
        return reply;
    }
};

TEST_F(InstallerDownloadTest, StoresAVerifiedInstallerInTheTemporaryFolder) {
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "stated length");
        // The reports of the first round would otherwise break the check for rising byte counts in
        // the second.
        progress.clear();
        Reply reply = serving(content);
        reply.chunked = chunked;
        service.reply(reply);

        // The release manifest may give the digest in upper case.
        const auto installer =
            download(service.url("/files/quillarno-setup.exe"), upper(digest), content.size());
        const fs::path& file = installer.path();
        // Must stop the test when nothing is held, because the next line dereferences it.
        ASSERT_TRUE(installer.held());
        EXPECT_TRUE(installer.held()->unchanged());

        EXPECT_EQ(file.parent_path(), temp.path());
        const std::string name = file.filename().string();
        ASSERT_TRUE(name.starts_with("quillarno-update-") && name.ends_with(".exe")) << name;
        // The prefix has 17 characters and the extension 4. For example,
        // quillarno-update-1712345678901234.exe has 37, which leaves the 16 digits of the stamp.
        const std::string stamp = name.substr(17, name.size() - 17 - 4);
        EXPECT_GE(stamp.size(), 16u) << "microseconds since the epoch";
        EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
        EXPECT_EQ(test::readFile(file), content);
        // Runnable by its owner and nobody else.
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_all);

        ASSERT_GE(progress.size(), 3u) << "one report per piece, then the verification";
        // Stops before the last report, which belongs to the verification. Adding one to the index
        // also avoids the wrap-around that size() - 1 would have on an empty list.
        for (std::size_t i = 0; i + 1 < progress.size(); ++i) {
            EXPECT_EQ(progress[i].status, kDownloadingText);
            // The fraction is measured against the size from the manifest, not the stated length.
            // That is why it also works in the chunked round, where the server states none.
            EXPECT_DOUBLE_EQ(progress[i].fraction, static_cast<double>(progress[i].receivedBytes) /
                                                       static_cast<double>(content.size()));
            if (i > 0) {
                EXPECT_GT(progress[i].receivedBytes, progress[i - 1].receivedBytes);
            }
        }
        EXPECT_EQ(progress.back().status, kVerifyingText);
        EXPECT_EQ(progress.back().receivedBytes, content.size());
        EXPECT_DOUBLE_EQ(progress.back().fraction, 1.0);
        // Clears the folder for the next round; a successful download leaves its file in place.
        fs::remove(file);
    }
    ASSERT_EQ(service.requests().size(), 2u);
    EXPECT_EQ(service.requests()[0], "GET /files/quillarno-setup.exe HTTP/1.1");
}

TEST_F(InstallerDownloadTest, FailuresLeaveNoFileBehind) {
    // A well-formed digest of other data, so the comparison fails and not the format.
    const std::string wrongDigest = crypto::toHex(crypto::sha256("something else"));
    // Starts from a reply that would succeed and changes one aspect, so each case fails for the
    // reason in its name.
    auto withReply = [&](auto change) {
        Reply reply = serving(content);
        change(reply);
        return reply;
    };
    struct Case {
        std::string name;
        Reply reply;
        std::uint64_t expectedSize;
        std::string sha;
        std::string error;
    };
    // Different checks catch a wrong size. With 307,323 bytes served, a stated length of 999 is
    // refused from the head. Without a stated length, an expected 307,322 is exceeded by the last
    // byte, while an expected 307,324 is noticed only when the body has ended, as a failed
    // integrity check.
    const Case cases[] = {
        {"stated length differs", withReply([](Reply& r) { r.statedLength = 999; }), content.size(),
         digest, "The update file size does not match its release manifest."},
        {"one byte more than expected, no stated length",
         withReply([](Reply& r) { r.chunked = true; }), content.size() - 1, digest,
         "The update download exceeded its expected size."},
        {"one byte less than expected, no stated length",
         withReply([](Reply& r) { r.chunked = true; }), content.size() + 1, digest,
         "The update download failed its integrity check."},
        {"wrong digest", serving(content), content.size(), wrongDigest,
         "The update download failed its integrity check."},
        {"digest that is no digest", serving(content), content.size(), "",
         "The update download failed its integrity check."},
        {"moved permanently", withReply([&](Reply& r) {
             // Both redirects point at this same service but are reported as plain failures. This
             // one has no body, while the next keeps the complete installer as its body, so the
             // status alone has to cause the refusal.
             r.status = 301;
             r.body.clear();
             r.headers = {{"Location", service.url("/elsewhere.exe")}};
         }),
         content.size(), digest, "Download server returned 301."},
        {"found elsewhere", withReply([&](Reply& r) {
             r.status = 302;
             r.headers = {{"Location", service.url("/elsewhere.exe")}};
         }),
         content.size(), digest, "Download server returned 302."},
        {"not found", withReply([](Reply& r) { r.status = 404; }), content.size(), digest,
         "Download server returned 404."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.reply(c.reply);
        EXPECT_EQ(failureOf(service.url("/q.exe"), c.sha, c.expectedSize), c.error);
        // Holds whether the failure came before the file was created or after part of it was
        // written.
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(InstallerDownloadTest, AStatedLengthMismatchFailsBeforeAnyFileIsCreated) {
    // A temporary folder that does not exist makes any attempt to create the file fail loudly.
    ScopedTempFolder missing{temp / "missing"};
    service.reply(serving(content));
    // A reply with the right length gets as far as creating the file, so this records what that
    // failure says.
    const std::string createFailure = failureOf(service.url("/q.exe"), digest, content.size());
    const std::string sizeMismatch = "The update file size does not match its release manifest.";
    ASSERT_FALSE(createFailure.empty());
    // The proof rests on the two texts being different. Only then does the size message below show
    // that the length was checked before the file was created.
    ASSERT_NE(createFailure, sizeMismatch);

    Reply reply = serving(content);
    reply.statedLength = content.size() + 1;
    service.reply(reply);
    EXPECT_EQ(failureOf(service.url("/q.exe"), digest, content.size()), sizeMismatch);
    // Covers both downloads: neither got far enough to report a piece.
    EXPECT_TRUE(progress.empty());
    EXPECT_FALSE(fs::exists(temp / "missing"));
}

TEST_F(InstallerDownloadTest, AStalledDownloadEndsAtTheInactivityLimit) {
    Reply reply = serving(content);
    // The server stops after 102,400 of 307,323 bytes and leaves the connection open, so only a
    // time limit can end the download.
    reply.stallAfter = 100 * 1024;
    service.reply(reply);
    const auto started = std::chrono::steady_clock::now();
    try {
        download(service.url("/q.exe"), digest, content.size());
        ADD_FAILURE() << "the download succeeded";
    } catch (const http::ClientError& e) {
        EXPECT_EQ(e.kind(), http::ClientError::Kind::Timeout) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ASSERT_FALSE(progress.empty()) << "the first part did arrive";
    // An upper bound and not an exact count, because bytes that arrived without filling a piece
    // may not have been reported.
    EXPECT_LE(progress.back().receivedBytes, 100u * 1024);
    // The verification must not have begun on a partial file.
    EXPECT_EQ(progress.back().status, kDownloadingText);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(InstallerDownloadTest, RefusesALinkThatIsNotHttpsWithoutARequest) {
    const std::string port = std::to_string(service.port());
    for (const std::string& url :
         std::vector<std::string>{"http://127.0.0.1:" + port + "/q.exe", "ftp://127.0.0.1/q.exe",
                                  "https:///q.exe", "q.exe"}) {
        SCOPED_TRACE(url);
        // A wrong scheme, a missing host and a missing scheme share one text.
        EXPECT_EQ(failureOf(url, digest, content.size()), "The update link must use HTTPS.");
    }
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(InstallerDownloadTest, ACertificateForAnotherHostIsRefused) {
    // The trusted test authority signs this certificate too, so only the check of the host name
    // can refuse it.
    test::TestDownloadService impostor{io, ca.issue("DNS:updates.example")};
    impostor.reply(serving(content));
    try {
        download(impostor.url("/q.exe"), digest, content.size());
        ADD_FAILURE() << "the download succeeded";
    } catch (const http::ClientError& e) {
        EXPECT_EQ(e.kind(), http::ClientError::Kind::Tls) << e.what();
    }
    // No request is sent to a server that failed the check, so it does not even learn the path.
    EXPECT_TRUE(impostor.requests().empty());
    EXPECT_TRUE(leftovers().empty());
}

TEST(StartWindowsInstaller, StartsTheHeldFileDetachedWithTheSilentSwitches) {
    test::TempDir dir;
    const fs::path path = dir / "quillarno-update-1712345678901234.exe";
    test::writeFile(path, "installer");
    // Checks a file already on disk, without a download. The size 9 is the length of the text
    // written above.
    const auto installer =
        InstallerFile::verify(path, crypto::toHex(crypto::sha256("installer")), 9);
    test::FakeProcessRunner runner;
    startWindowsInstaller(installer, runner);
    EXPECT_TRUE(runner.calls.empty()) << "never waited for";
    ASSERT_EQ(runner.detached.size(), 1u);
    EXPECT_EQ(runner.detached[0].program, path.string());
    // Besides the path, the runner receives the very object the installer holds, so it does not
    // depend on what the path names by then.
    EXPECT_EQ(runner.detached[0].image, installer.held()) << "the file that was checked";
    EXPECT_EQ(runner.detached[0].args,
              (std::vector<std::string>{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/SP-",
                                        "/CLOSEAPPLICATIONS"}));
    EXPECT_TRUE(runner.detached[0].env.empty());
    EXPECT_FALSE(runner.detached[0].windowsCommandLine.has_value());

    // A default-constructed InstallerFile holds no file. It is refused before the runner is
    // called, so the count below stays at 1.
    EXPECT_THROW(startWindowsInstaller(InstallerFile(), runner), std::invalid_argument);
    EXPECT_EQ(runner.detached.size(), 1u);
}

TEST(InstallerFile, AFileThatIsNotTheReleasedOneIsRefused) {
    test::TempDir dir;
    const fs::path path = dir / "quillarno-update-1.exe";
    test::writeFile(path, "installer");
    const std::string digest = crypto::toHex(crypto::sha256("installer"));
    // Shows that the upper-case digest is accepted, so the refusals below come from the values and
    // not from the spelling.
    EXPECT_NO_THROW(InstallerFile::verify(path, upper(digest), 9));
    // Each row has one thing wrong: the digest of another text, a size one too small, a size one
    // too large, and an empty digest.
    const std::pair<std::string, std::uint64_t> wrong[] = {
        {crypto::toHex(crypto::sha256("installer2")), 9}, {digest, 8}, {digest, 10}, {"", 9}};
    for (const auto& [sha, size] : wrong) {
        try {
            InstallerFile::verify(path, sha, size);
            ADD_FAILURE() << "accepted " << sha << " " << size;
        } catch (const UpdateError& e) {
            EXPECT_STREQ(e.what(), "The update download failed its integrity check.");
        }
    }
    // A file that cannot be read is an error of the file system and not a failed integrity check,
    // so the type differs.
    EXPECT_THROW(InstallerFile::verify(dir / "missing.exe", digest, 9), fs::filesystem_error);
}

// Between the check and the start another program of the user changes the downloaded file: the
// file started is the one that was checked, or none at all.
TEST_F(InstallerDownloadTest, WhatStartsIsTheFileThatWasChecked) {
    const fs::path marker = temp / "started";
    // Builds a script that writes its own name and its arguments to the marker. The marker thus
    // tells which version ran and with which switches.
    const auto script = [&](const std::string& who) {
        return "#!/bin/sh\necho \"" + who + " $*\" > '" + marker.string() + "'\n";
    };
    const std::string original = script("original");
    // "$*" joins the arguments with single spaces and echo adds the newline, so the text has to
    // match to the last character.
    const std::string runs =
        "original /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP- "
        "/CLOSEAPPLICATIONS\n";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        std::string started;  // empty: the start fails and nothing runs
    };
    const Case cases[] = {
        {"left alone", [](const fs::path&) {}, runs},
        {"another file renamed over it",
         [&](const fs::path& file) {
             // The swap file lies in the same folder, so the rename stays on one file system and
             // replaces the name in one step. The path then names a new file while the held one is
             // still the original, which is the one that must run.
             test::writeFile(temp / "swap", script("swapped"));
             // Makes the swapped script runnable, so that starting it by mistake would succeed and
             // show in the marker.
             fs::permissions(temp / "swap", fs::perms::owner_all);
             fs::rename(temp / "swap", file);
         },
         runs},
        {"written in place",
         [&](const fs::path& file) {
             // Appending changes the held file itself, so there is no untouched original left to
             // run and the start has to fail.
             std::ofstream(file, std::ios::binary | std::ios::app)
                 << "echo appended >> '" << marker.string() << "'\n";
         },
         ""},
    };
    // The real runner, because a fake one could not show which file the system executes.
    auto runner = platform::makeSystemProcessRunner();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker left by the case before could pass for a start in this one.
        fs::remove(marker);
        service.reply(serving(original));
        const auto installer = download(service.url("/q.exe"),
                                        crypto::toHex(crypto::sha256(original)), original.size());
        c.change(installer.path());
        if (c.started.empty()) {
            try {
                startWindowsInstaller(installer, *runner);
                ADD_FAILURE() << "the changed file was started";
            } catch (const std::exception& e) {
                // Checks the reason too, since a start that failed for some other cause would also
                // leave no marker.
                EXPECT_NE(std::string(e.what()).find("the file changed after it was checked"),
                          std::string::npos)
                    << e.what();
            }
            EXPECT_FALSE(fs::exists(marker));
        } else {
            startWindowsInstaller(installer, *runner);
            // The start is detached and returns before the script has finished, so the result has
            // to be polled for.
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            // Compares the whole text and not just whether the marker exists, because the shell
            // creates the file before echo writes to it.
            while (test::readFile(marker) != c.started &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(20ms);
            }
            // Repeats the comparison so that running into the deadline fails the test and prints
            // what was found.
            EXPECT_EQ(test::readFile(marker), c.started);
        }
        // Removes whatever now has this name, which after the rename case is the swapped script.
        fs::remove(installer.path());
    }
}

TEST(InstallFailureText, PutsTheFailureAfterTheLeadIn) {
    // The last two rows have no message to show: an int is not a std::exception, and a null
    // pointer must not be rethrown, since std::rethrow_exception is undefined for it. Both need
    // the general text.
    const std::pair<std::exception_ptr, std::string> cases[] = {
        {std::make_exception_ptr(UpdateError("The update download failed its integrity check.")),
         "Update could not be installed: The update download failed its integrity check."},
        {std::make_exception_ptr(http::ClientError(http::ClientError::Kind::Timeout,
                                                   "Reading the answer of host timed out.")),
         "Update could not be installed: Reading the answer of host timed out."},
        {std::make_exception_ptr(42), "Update could not be installed: An unknown failure."},
        {nullptr, "Update could not be installed: An unknown failure."},
    };
    for (const auto& [failure, text] : cases) {
        EXPECT_EQ(installFailureText(failure), text);
    }
}

}  // namespace
}  // namespace tessaran::updates
