#pragma once

#include "app/account/remote_client.hpp"
#include "app/account/service_json.hpp"

#include <string>
#include <vector>

// The texts of the security page: dates, the lines of PCs and phones and a phone's details.
namespace tessaran::desktop::security_texts {

// Local time as "2024-05-01 18:04:09".
std::string dateTime(account::ServiceTime time);
// dateTime, or "Never" at or before the Unix epoch (a time the service did not send).
std::string when(account::ServiceTime time);

std::string pcStatus(const account::LinkedPc& pc);
// "Linked " and the date-time, shown even for the epoch.
std::string pcLinked(const account::LinkedPc& pc);

// "laptop" for a Windows phone client, "phone" otherwise.
std::string phoneIcon(const account::RemoteClient& phone);
// How the icon is coloured: "removed", "online" or "plain".
std::string phoneTone(const account::RemoteClient& phone);
std::string phoneSubtitle(const account::RemoteClient& phone);
std::string phoneStatus(const account::RemoteClient& phone);
// Platform and system version, leaving out empty ones, joined by " - ".
std::string phoneSystem(const account::RemoteClient& phone);
// The first 8 characters of the id.
std::string shortId(const std::string& id);

struct DetailRow {
    std::string label;
    std::string value;

    bool operator==(const DetailRow&) const = default;
};

// The rows of a phone's details in order; the optional ones only when not empty.
std::vector<DetailRow> detailRows(const account::RemoteClient& phone);

}  // namespace tessaran::desktop::security_texts
