/*
 * Keeps one map of rooms that records which agent and controllers are connected under each relay
 * id, and passes their frames across. Adding a link creates the room on demand, and remove drops
 * it once both sides are gone. The close methods leave the map untouched: a closed link stays
 * listed until its reader calls remove, so the online queries can still count it for a moment.
 */
#include "tools/tessaran_service/relay_hub.hpp"

#include "app/core/json.hpp"

#include <algorithm>
#include <utility>

namespace tessaran::service {

std::string presenceFrame(bool agentConnected) {
    return Json{{"t", "presence"}, {"agent", agentConnected}}.dump();
}

// Reads the agent pointer as it is now, so callers change the room first and announce afterwards.
void RelayHub::announce(const Room& room) const {
    const std::string frame = presenceFrame(room.agent != nullptr);
    for (const auto& controller : room.controllers) {
        controller.link->send(frame);
    }
}

void RelayHub::addAgent(const std::string& relayId, std::shared_ptr<RelayLink> link) {
    Room& room = rooms_[relayId];
    // The new link is in place before the old one closes, so the old reader's later remove no
    // longer matches room.agent and controllers are not told that the agent left.
    if (auto old = std::exchange(room.agent, std::move(link))) {
        old->close();
    }
    announce(room);
}

void RelayHub::addController(const std::string& relayId, const std::string& uid,
                             const std::string& clientId, std::shared_ptr<RelayLink> link) {
    Room& room = rooms_[relayId];
    // Only the newcomer needs this frame. It is sent before the push because the link is moved
    // away there.
    link->send(presenceFrame(room.agent != nullptr));
    room.controllers.push_back(Controller{uid, clientId, std::move(link)});
}

void RelayHub::remove(const RelayLink* link) {
    for (auto it = rooms_.begin(); it != rooms_.end();) {
        Room& room = it->second;
        if (room.agent.get() == link) {
            room.agent.reset();
            announce(room);
        }
        std::erase_if(room.controllers,
                      [link](const Controller& c) { return c.link.get() == link; });
        // Erasing invalidates the iterator, so the walk continues from the one that erase returns.
        it = room.agent == nullptr && room.controllers.empty() ? rooms_.erase(it) : std::next(it);
    }
}

void RelayHub::fromController(const std::string& relayId, std::string text) {
    const auto it = rooms_.find(relayId);
    if (it != rooms_.end() && it->second.agent) {
        it->second.agent->send(std::move(text));
    }
}

void RelayHub::fromAgent(const std::string& relayId, const RelayLink* link, std::string text) {
    const auto it = rooms_.find(relayId);
    // A replaced agent may still deliver frames until its socket ends; this comparison drops them.
    if (it == rooms_.end() || it->second.agent.get() != link) {
        return;
    }
    for (const auto& controller : it->second.controllers) {
        controller.link->send(text);
    }
}

bool RelayHub::agentOnline(const std::string& relayId) const {
    const auto it = rooms_.find(relayId);
    return it != rooms_.end() && it->second.agent != nullptr;
}

bool RelayHub::clientOnline(const std::string& uid, const std::string& clientId) const {
    return std::any_of(rooms_.begin(), rooms_.end(), [&](const auto& entry) {
        const auto& controllers = entry.second.controllers;
        return std::any_of(controllers.begin(), controllers.end(), [&](const Controller& c) {
            return c.uid == uid && c.clientId == clientId;
        });
    });
}

void RelayHub::closeRelay(const std::string& relayId) {
    const auto it = rooms_.find(relayId);
    if (it == rooms_.end()) {
        return;
    }
    // Closing only ends the sockets; the readers remove their links later.
    const Room room = it->second;
    if (room.agent) {
        room.agent->close();
    }
    for (const auto& controller : room.controllers) {
        controller.link->close();
    }
}

void RelayHub::closeClient(const std::string& uid, const std::string& clientId) {
    // Links are collected first, so a close never runs during the walk over rooms_, and the shared
    // pointers keep each link alive until it has been closed.
    std::vector<std::shared_ptr<RelayLink>> links;
    for (const auto& [relayId, room] : rooms_) {
        for (const auto& controller : room.controllers) {
            if (controller.uid == uid && controller.clientId == clientId) {
                links.push_back(controller.link);
            }
        }
    }
    for (const auto& link : links) {
        link->close();
    }
}

void RelayHub::closeAll() {
    std::vector<std::shared_ptr<RelayLink>> links;
    for (const auto& [relayId, room] : rooms_) {
        if (room.agent) {
            links.push_back(room.agent);
        }
        for (const auto& controller : room.controllers) {
            links.push_back(controller.link);
        }
    }
    for (const auto& link : links) {
        link->close();
    }
}

}  // namespace tessaran::service
