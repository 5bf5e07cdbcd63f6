#pragma once

#include "app/store/config_store.hpp"

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tessaran::agent {

inline constexpr std::size_t kMaxLogEntries = 150;
inline constexpr std::size_t kMaxLogMessageLength = 300;

struct AgentLogEntry {
    std::string timestamp;
    std::string level;
    std::string message;

    static AgentLogEntry fromJson(const Json& stored);
    Json toJson() const;
};

// The one-line form a message is stored in: runs of line breaks become one space, the ends are
// trimmed. Yields nothing when the result is empty or longer than 300 characters.
std::optional<std::string> logMessageLine(std::string_view message);

// Adds one entry under the configuration lock, keeping the newest 150. Levels other than INFO,
// WARNING and ERROR are stored as INFO; unusable messages are dropped silently.
boost::asio::awaitable<void> appendLog(const ConfigStore& store, std::string level,
                                       std::string message);

// appendLog for a line written after the work it tells of: a failure to store it (lock wait,
// full disk, a stored log that is not a list) goes to the debug output and changes nothing else,
// so an answer already decided stands and the work goes on.
boost::asio::awaitable<void> appendLogQuietly(const ConfigStore& store, std::string level,
                                              std::string message);

// Oldest first.
std::vector<AgentLogEntry> readLogs(const ConfigStore& store);

}  // namespace tessaran::agent
