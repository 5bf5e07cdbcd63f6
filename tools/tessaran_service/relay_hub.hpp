#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessaran::service {

// One open relay connection as the hub sees it.
class RelayLink {
public:
    virtual ~RelayLink() = default;
    // Queues one text frame; a link that cannot keep up is closed instead.
    virtual void send(std::string text) = 0;
    // Ends the connection; its own reader then reports it gone through RelayHub::remove.
    virtual void close() = 0;
};

// Who is connected on which relay id, and the forwarding between them: controllers' frames go
// to the relay id's agent, the agent's frames to every controller of it, unchanged. Controllers
// hear {"t":"presence","agent":...} when they join and whenever the agent comes or goes.
class RelayHub {
public:
    // A new agent replaces (and closes) the relay id's earlier one.
    void addAgent(const std::string& relayId, std::shared_ptr<RelayLink> link);
    void addController(const std::string& relayId, const std::string& uid,
                       const std::string& clientId, std::shared_ptr<RelayLink> link);
    // Forgets the link wherever it is; an agent's leaving is announced.
    void remove(const RelayLink* link);

    // Dropped when the relay id has no agent.
    void fromController(const std::string& relayId, std::string text);
    // Dropped unless the link is the relay id's current agent.
    void fromAgent(const std::string& relayId, const RelayLink* link, std::string text);

    bool agentOnline(const std::string& relayId) const;
    bool clientOnline(const std::string& uid, const std::string& clientId) const;

    // Closes every connection of the relay id (an unlinked PC).
    void closeRelay(const std::string& relayId);
    // Closes every connection of one phone (a removed client).
    void closeClient(const std::string& uid, const std::string& clientId);
    void closeAll();

private:
    struct Controller {
        std::string uid;
        std::string clientId;
        std::shared_ptr<RelayLink> link;
    };
    struct Room {
        std::shared_ptr<RelayLink> agent;
        std::vector<Controller> controllers;
    };

    void announce(const Room& room) const;

    std::map<std::string, Room> rooms_;
};

// {"t":"presence","agent":true|false}
std::string presenceFrame(bool agentConnected);

}  // namespace tessaran::service
