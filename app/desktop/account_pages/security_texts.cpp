/*
 * Builds the wording that the security page shows for linked PCs and remote clients. The functions
 * are independent of page state and derive their text from the record they are given. detailRows
 * puts the others together into the full list for one phone.
 */
#include "app/desktop/account_pages/security_texts.hpp"

#include "app/core/local_time.hpp"

namespace tessaran::desktop::security_texts {

std::string dateTime(account::ServiceTime time) {
    // The first 19 characters hold the date and the time to the second; what follows is dropped.
    // Index 10 is the separator between date and time, so "2024-05-01T18:04:09" becomes
    // "2024-05-01 18:04:09".
    std::string text = localIsoTimestamp(time).substr(0, 19);
    text[10] = ' ';
    return text;
}

std::string when(account::ServiceTime time) {
    return time.time_since_epoch().count() <= 0 ? "Never" : dateTime(time);
}

std::string pcStatus(const account::LinkedPc& pc) {
    return pc.online ? "App open - remote control ready"
                     : "App closed - remote control unavailable";
}

std::string pcLinked(const account::LinkedPc& pc) {
    return "Linked " + dateTime(pc.linkedAt);
}

std::string phoneIcon(const account::RemoteClient& phone) {
    return phone.platform == "windows" ? "laptop" : "phone";
}

std::string phoneTone(const account::RemoteClient& phone) {
    // Removal is tested first: a removed phone that is still online gets "removed", in line with
    // its subtitle and status.
    return phone.removed ? "removed" : phone.online ? "online" : "plain";
}

std::string phoneSubtitle(const account::RemoteClient& phone) {
    if (phone.removed) {
        return "Removed - remote control blocked";
    }
    return phone.online ? "Connected now" : "Last seen " + when(phone.lastSeen);
}

std::string phoneStatus(const account::RemoteClient& phone) {
    if (phone.removed) {
        return "Removed - remote control blocked";
    }
    return phone.online ? "Connected now - can control from outside"
                        : "Allowed - can control from outside when online";
}

std::string phoneSystem(const account::RemoteClient& phone) {
    std::string text;
    for (const std::string* part : {&phone.platform, &phone.osVersion}) {
        if (part->empty()) {
            continue;
        }
        // The separator goes in only when something precedes it: "windows" and "11" give "windows
        // - 11", while an empty platform gives just "11".
        if (!text.empty()) {
            text += " - ";
        }
        text += *part;
    }
    return text;
}

std::string shortId(const std::string& id) {
    // An id shorter than 8 characters comes back whole.
    return id.substr(0, 8);
}

std::vector<DetailRow> detailRows(const account::RemoteClient& phone) {
    std::vector<DetailRow> rows{
        {"Name", phone.name},
        {"Status", phoneStatus(phone)},
        {"System", phoneSystem(phone)},
    };
    // Only rows added through this helper can be left out; the others appear even when their value
    // is empty, as System does without platform and version.
    const auto optional = [&rows](const char* label, const std::string& value) {
        if (!value.empty()) {
            rows.push_back({label, value});
        }
    };
    optional("Model", phone.model);
    optional("App version", phone.appVersion);
    rows.push_back({"First seen", when(phone.firstSeen)});
    rows.push_back({"Last seen", when(phone.lastSeen)});
    optional("Last network", phone.lastIp);
    rows.push_back({"Device ID", shortId(phone.id)});
    return rows;
}

}  // namespace tessaran::desktop::security_texts
