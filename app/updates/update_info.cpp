/*
 * Turns the service's JSON answer into an update that the download code can use, or into nothing
 * when the running version is new enough. Member types are checked first, then the versions are
 * compared, and only a required update has its link, digest and size judged. A wrongly typed
 * member therefore refuses the answer even when no update is needed, while a bad link does not.
 */
#include "app/updates/update_info.hpp"

#include "app/core/http/https_client.hpp"
#include "app/core/json.hpp"
#include "app/core/json_read.hpp"
#include "app/core/text.hpp"
#include "app/updates/update_error.hpp"
#include "app/updates/version_order.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cmath>

namespace tessaran::updates {
namespace {

constexpr const char* kInvalidInformation = "Invalid update information.";
constexpr const char* kInvalidLink = "Invalid update download link.";

// Absent and null read as empty; any other type refuses the answer.
std::string textMember(const Json& object, const char* key) {
    return json::optionalText(object, key, [] { return UpdateError(kInvalidInformation); })
        .value_or("");
}

// A fraction is cut off; a number outside 0..2^63 reads as out of range (nothing).
std::optional<std::uint64_t> sizeMember(const Json& object) {
    const auto found = object.find("sizeBytes");
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    // Must come before the signed test, which also accepts unsigned numbers: a value above 2^63 -
    // 1 would turn negative there.
    if (found->is_number_unsigned()) {
        return found->get<std::uint64_t>();
    }
    if (found->is_number_integer()) {
        const auto value = found->get<std::int64_t>();
        return value < 0 ? std::nullopt : std::optional<std::uint64_t>(value);
    }
    if (found->is_number_float()) {
        const double value = std::trunc(found->get<double>());
        // Written as a negated range so that NaN is refused too. The bound lies just below 2^63,
        // which keeps the cast defined. 1048576.9 becomes 1048576, and -0.5 becomes zero, which
        // the caller's minimum of 1 then refuses.
        if (!(value >= 0 && value < 9.2e18)) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(value);
    }
    throw UpdateError(kInvalidInformation);
}

bool isHexDigest(std::string_view digest) {
    return digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

bool sameOrigin(const http::HttpsAddress& a, const http::HttpsAddress& b) {
    // The scheme needs no comparison, as both addresses came through the HTTPS parser.
    return text::toLowerAscii(a.host) == text::toLowerAscii(b.host) && a.port == b.port;
}

bool isInstallerLink(std::string_view link, std::string_view serviceBaseUrl) {
    const auto address = http::parseHttpsUrl(link);
    const auto service = http::parseHttpsUrl(serviceBaseUrl);
    if (!address || !service || !sameOrigin(*address, *service)) {
        return false;
    }
    const auto url = boost::urls::parse_uri(link);
    // Only the path is tested, without query or fragment: /setup.EXE?x=1 passes, while
    // /get?file=setup.exe does not.
    return url && text::toLowerAscii(url->encoded_path()).ends_with(".exe");
}

}  // namespace

std::optional<UpdateInfo> readUpdateInformation(std::string_view body,
                                                std::string_view serviceBaseUrl) {
    if (!text::isValidUtf8(body)) {
        throw UpdateError(kInvalidInformation);
    }
    const Json answer = Json::parse(body, nullptr, false);
    if (!answer.is_object()) {
        throw UpdateError(kInvalidInformation);
    }
    UpdateInfo update;
    update.requiredVersion = textMember(answer, "requiredVersion");
    update.downloadUrl = textMember(answer, "downloadUrl");
    update.sha256 = textMember(answer, "sha256");
    const auto size = sizeMember(answer);
    if (update.requiredVersion.empty() || compareVersions(update.requiredVersion) >= 0) {
        return std::nullopt;
    }
    // Missing and null members arrive here as empty text or no size, so they fail the same checks
    // as malformed ones.
    if (!isInstallerLink(update.downloadUrl, text::trim(serviceBaseUrl)) ||
        !isHexDigest(update.sha256) || !size || *size < 1 || *size > kMaxInstallerSize) {
        throw UpdateError(kInvalidLink);
    }
    update.sha256 = text::toLowerAscii(update.sha256);
    update.sizeBytes = *size;
    // Notes are optional, so a value of another type is ignored instead of refusing the update.
    if (const auto notes = answer.find("releaseNotes");
        notes != answer.end() && notes->is_string()) {
        update.releaseNotes = notes->get<std::string>();
    }
    return update;
}

}  // namespace tessaran::updates
