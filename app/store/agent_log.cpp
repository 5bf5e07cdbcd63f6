/*
 * Keeps a short activity log in the logs list of the agent configuration. An append turns the
 * message into one line and stamps it, then reads the configuration, adds the entry, trims the
 * list and writes everything back under the configuration lock, so entries stored by other
 * processes in the meantime survive. Reading takes no lock and returns the entries in stored
 * order.
 */
#include "app/store/agent_log.hpp"

#include "app/core/json_read.hpp"
#include "app/core/local_time.hpp"
#include "app/core/text.hpp"
#include "app/platform/debug_output.hpp"

#include <stdexcept>

namespace tessaran::agent {
namespace {

std::string textField(const Json& stored, const char* key, const char* fallback) {
    return json::optionalText(
               stored, key,
               [&] {
                   return std::runtime_error(std::string("A stored log entry has a ") + key +
                                             " that is not text.");
               })
        .value_or(fallback);
}

// The result refers into config or to a static empty list, so config must outlive it and stay
// unchanged while it is used. A value that is neither null nor a list throws, which stops
// appendLog before it writes.
const Json& logsOf(const Json& config) {
    static const Json empty = Json::array();
    const auto it = config.find("logs");
    if (it == config.end() || it->is_null()) {
        return empty;
    }
    if (!it->is_array()) {
        throw std::runtime_error("The stored agent log is not a list.");
    }
    return *it;
}

}  // namespace

AgentLogEntry AgentLogEntry::fromJson(const Json& stored) {
    if (!stored.is_object()) {
        throw std::runtime_error("A stored log entry is not an object.");
    }
    return {textField(stored, "timestamp", ""), textField(stored, "level", "INFO"),
            textField(stored, "message", "")};
}

Json AgentLogEntry::toJson() const {
    Json out = Json::object();
    out["timestamp"] = timestamp;
    out["level"] = level;
    out["message"] = message;
    return out;
}

std::optional<std::string> logMessageLine(std::string_view message) {
    std::string line;
    line.reserve(message.size());
    bool inBreak = false;
    for (char c : message) {
        if (c == '\r' || c == '\n') {
            // Only the first character of a run adds a space: a, CR, LF, LF, b becomes a, space,
            // b.
            if (!inBreak) {
                line.push_back(' ');
            }
            inBreak = true;
        } else {
            line.push_back(c);
            inBreak = false;
        }
    }
    line = text::trim(line);
    // The limit applies after trimming and counts UTF-16 units, so a character above U+FFFF counts
    // as two.
    if (line.empty() || text::utf16Length(line) > kMaxLogMessageLength) {
        return std::nullopt;
    }
    return line;
}

boost::asio::awaitable<void> appendLog(const ConfigStore& store, std::string level,
                                       std::string message) {
    const std::string storedLevel =
        (level == "INFO" || level == "WARNING" || level == "ERROR") ? std::string(level) : "INFO";
    auto line = logMessageLine(message);
    if (!line) {
        co_return;
    }
    // The time is taken before waiting for the lock, so list order follows lock order and may
    // differ slightly from timestamp order.
    AgentLogEntry entry{localIsoTimestamp(std::chrono::system_clock::now()), storedLevel,
                        std::move(*line)};
    co_await store.withConfigLock([&]() -> boost::asio::awaitable<void> {
        Json config = store.readConfig();
        Json logs = Json::array();
        for (const auto& element : logsOf(config)) {
            // Elements that are not objects are left out and vanish with this write, while
            // readLogs throws on them.
            if (element.is_object()) {
                logs.push_back(element);
            }
        }
        logs.push_back(entry.toJson());
        // With 150 stored entries the new one makes 151 and the oldest is erased; a stored list of
        // 160 loses 11 at once.
        if (logs.size() > kMaxLogEntries) {
            logs.erase(logs.begin(),
                       logs.begin() + static_cast<std::ptrdiff_t>(logs.size() - kMaxLogEntries));
        }
        config["logs"] = std::move(logs);
        store.writeConfig(config);
        co_return;
    });
}

boost::asio::awaitable<void> appendLogQuietly(const ConfigStore& store, std::string level,
                                              std::string message) {
    try {
        co_await appendLog(store, std::move(level), std::move(message));
    } catch (const std::exception& e) {
        platform::writeDebugLine(std::string("Agent log entry not stored: ") + e.what());
    }
}

std::vector<AgentLogEntry> readLogs(const ConfigStore& store) {
    const Json config = store.readConfig();
    std::vector<AgentLogEntry> entries;
    for (const auto& element : logsOf(config)) {
        entries.push_back(AgentLogEntry::fromJson(element));
    }
    return entries;
}

}  // namespace tessaran::agent
