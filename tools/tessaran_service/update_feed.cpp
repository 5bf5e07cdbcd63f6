/*
 * Checks a release manifest against its installer once, at construction, and prepares the answer
 * that clients get. The constructor runs the cheap checks first and hashes the file after them,
 * then builds the download path and the JSON answer. current() returns that answer and
 * installerAt() maps the same download path back to the file. The size and digest are not computed
 * again, so the installer must stay unchanged on disk while the feed is in use.
 */
#include "tools/tessaran_service/update_feed.hpp"

#include "app/core/crypto.hpp"
#include "app/core/text.hpp"
#include "tools/tessaran_service/api_error.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace tessaran::service {
namespace {

// 512 * 1024 * 1024 bytes, the limit named in the error message; a file of exactly this size is
// still accepted.
constexpr std::uint64_t kLargestInstaller = 536'870'912;

[[noreturn]] void fail(const std::string& sentence) {
    throw std::runtime_error(sentence);
}

// Lets through names that can be appended to a URL without escaping, so "App 1.exe" is refused for
// its space. The cast to unsigned char is needed because std::isalnum is undefined for negative
// values.
bool isUrlSafeName(const std::string& name) {
    return !name.empty() && name.front() != '.' &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ||
                      c == '_';
           });
}

// Read in chunks: installers are far too large to hold in memory.
std::string sha256OfFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Held by a unique_ptr so that the context is freed when fail() throws below.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    if (!in || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        fail("The installer " + file.string() + " could not be read.");
    }
    std::array<char, 64 * 1024> chunk{};
    while (in) {
        in.read(chunk.data(), chunk.size());
        // The last read usually comes up short and puts the stream in a failed state, yet its
        // bytes still count: 100000 bytes arrive as 65536 and then 34464. They are hashed before
        // the loop tests the stream again.
        if (in.gcount() > 0 && EVP_DigestUpdate(context.get(), chunk.data(),
                                                static_cast<std::size_t>(in.gcount())) != 1) {
            fail("The installer " + file.string() + " could not be hashed.");
        }
    }
    // Reaching the end sets the eof and fail bits, so those say nothing here; the bad bit marks a
    // real read error, which would otherwise pass as a shorter file.
    if (in.bad()) {
        fail("The installer " + file.string() + " could not be read.");
    }
    crypto::Digest digest{};
    unsigned int size = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &size);
    return crypto::toHex(digest);
}

}  // namespace

UpdateFeed::UpdateFeed(const Json& manifest, std::filesystem::path installer,
                       std::string publicBaseUrl)
    : installer_(std::move(installer)) {
    if (!manifest.is_object()) {
        fail("The update manifest must be a JSON object.");
    }
    const auto required = manifest.find("requiredVersion");
    if (required == manifest.end() || !required->is_string() ||
        text::trim(required->get<std::string>()).empty()) {
        fail("The update manifest needs a requiredVersion.");
    }
    // With an error_code the filesystem calls do not throw on a missing or unreadable path, so the
    // operator gets the sentences below instead.
    std::error_code error;
    if (!std::filesystem::is_regular_file(installer_, error)) {
        fail("The installer " + installer_.string() + " is not a file.");
    }
    const std::string name = installer_.filename().string();
    if (!isUrlSafeName(name) || text::toLowerAscii(installer_.extension().string()) != ".exe") {
        fail(
            "The installer's file name must end in .exe and use only letters, digits, '.', '-' "
            "and '_'.");
    }
    const std::uint64_t size = std::filesystem::file_size(installer_, error);
    if (error || size == 0 || size > kLargestInstaller) {
        fail("The installer must hold 1 byte to 512 MiB.");
    }
    // The sign is tested before the unsigned read, since -1 would turn into a huge number. A size
    // written as 1.0 is refused as not an integer.
    const auto statedSize = manifest.find("sizeBytes");
    if (statedSize != manifest.end() &&
        (!statedSize->is_number_integer() || statedSize->get<std::int64_t>() < 0 ||
         statedSize->get<std::uint64_t>() != size)) {
        fail("The manifest's sizeBytes differs from the installer's size.");
    }
    const std::string digest = sha256OfFile(installer_);
    const auto statedDigest = manifest.find("sha256");
    if (statedDigest != manifest.end() &&
        (!statedDigest->is_string() ||
         text::toLowerAscii(statedDigest->get<std::string>()) != digest)) {
        fail("The manifest's sha256 differs from the installer's digest.");
    }
    // For "setup.exe" this is "/v1/updates/download/setup.exe". It is joined straight onto
    // publicBaseUrl, which should therefore not end in a slash.
    downloadPath_ = std::string(kDownloadPrefix) + name;
    Json answer = {{"requiredVersion", text::trim(required->get<std::string>())},
                   {"downloadUrl", publicBaseUrl + downloadPath_},
                   {"sha256", digest},
                   {"sizeBytes", size}};
    const auto notes = manifest.find("releaseNotes");
    if (notes != manifest.end()) {
        if (!notes->is_string()) {
            fail("The manifest's releaseNotes must be text.");
        }
        answer["releaseNotes"] = *notes;
    }
    answer_ = std::move(answer);
}

// The platform is compared exactly, so "Windows" is unknown too, and it is checked before the
// release, so a feed without one still answers 404 for other platforms.
Json UpdateFeed::current(std::string_view platform) const {
    if (platform != "windows") {
        throw ApiError(404, "unknown_platform", "No updates are published for this platform.");
    }
    return answer_ ? *answer_ : Json{{"requiredVersion", ""}};
}

std::optional<std::filesystem::path> UpdateFeed::installerAt(std::string_view path) const {
    // The whole path has to match, and no part of it is used to build a file path, so a request
    // can reach no file but the installer. Without a release downloadPath_ is empty and an empty
    // path would match it; the test of answer_ prevents that.
    if (!answer_ || path != downloadPath_) {
        return std::nullopt;
    }
    return installer_;
}

}  // namespace tessaran::service
