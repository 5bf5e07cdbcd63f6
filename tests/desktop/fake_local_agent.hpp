#pragma once

#include "app/core/http/http_server.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tessaran::test {

// Stands in for the agent on the API port: answers pairing-pending with the prepared list and
// pairing-approve/ and pairing-deny/ with 200, or with 401 for an approval without a code as the
// real agent does (its route pattern refuses it). Records every route it was sent. Runs on the
// core thread; the test reads and changes it under the lock.
class FakeLocalAgent {
public:
    explicit FakeLocalAgent(boost::asio::any_io_executor executor)
        : server_(std::make_unique<http::Server>(
              executor, http::Server::Options{},
              [this](http::Request request) { return answer(std::move(request)); })) {}

    // Listens on every address of this port (0 picks one); returns the port.
    unsigned short listen(unsigned short port = 0) {
        if (server_->listen("0.0.0.0", port)) {
            throw std::runtime_error("The stand-in agent could not listen.");
        }
        server_->start();
        return server_->port();
    }

    void setPending(std::string json) {
        std::lock_guard lock(mutex_);
        pending_ = std::move(json);
    }
    std::vector<std::string> routes() const {
        std::lock_guard lock(mutex_);
        return routes_;
    }
    // Routes other than pairing-pending, in order.
    std::vector<std::string> answers() const {
        std::vector<std::string> list;
        for (const auto& route : routes()) {
            if (route != "pairing-pending") {
                list.push_back(route);
            }
        }
        return list;
    }
    std::size_t polls() const { return routes().size() - answers().size(); }

private:
    boost::asio::awaitable<http::Response> answer(http::Request request) {
        const std::string route = request.path.substr(1);
        std::string pending;
        {
            std::lock_guard lock(mutex_);
            routes_.push_back(route);
            pending = pending_;
        }
        if (route == "pairing-pending") {
            co_return http::Response::json(200, pending);
        }
        if (route.starts_with("pairing-approve/") && route.ends_with("/")) {
            co_return http::Response::empty(401);
        }
        if (route.starts_with("pairing-approve/")) {
            co_return http::Response::json(200, R"({"approved":true})");
        }
        if (route.starts_with("pairing-deny/")) {
            co_return http::Response::json(200, R"({"cancelled":true})");
        }
        co_return http::Response::empty(401);
    }

    mutable std::mutex mutex_;
    std::string pending_ = R"({"requests":[]})";
    std::vector<std::string> routes_;
    std::unique_ptr<http::Server> server_;
};

}  // namespace tessaran::test
