/*
 * Turns a caught exception into a sentence that can be shown to the user. The exception is
 * rethrown to find its type: service errors bring their own message, connection errors get advice
 * that fits their kind, and anything else gets a general sentence.
 */
#include "app/account/readable_error.hpp"

#include "app/account/security_api_exception.hpp"
#include "app/account/service_endpoint.hpp"
#include "app/core/build_settings.hpp"
#include "app/core/http/http_client.hpp"

namespace tessaran::account {

namespace {

bool endsSentence(std::string_view text) {
    return !text.empty() && (text.back() == '.' || text.back() == '!' || text.back() == '?');
}

// Builds the sentence from host, reason and advice. With the host "h" and the reason "Connection
// refused" it ends in "service (h). Connection refused. Then try again."; without a host the
// parentheses are left out.
std::string connectionFailed(const http::ClientError& error, std::string_view serviceBaseUrl) {
    std::string sentence = "Could not connect to the quillarno service";
    if (const std::string host = serviceHostOf(serviceBaseUrl); !host.empty()) {
        sentence += " (" + host + ")";
    }
    sentence += ". ";
    // The system's message is preferred, then the exception's own text, and general advice stands
    // in when both are empty.
    std::string reason = error.systemMessage().empty() ? error.what() : error.systemMessage();
    if (reason.empty()) {
        reason = "Check the internet connection, DNS, VPN, proxy, or firewall.";
    } else if (!endsSentence(reason)) {
        // The system's texts come without a full stop on some platforms.
        reason += ".";
    }
    return sentence + reason + " Then try again.";
}

}  // namespace

// A null pointer must be caught before the rethrow, as rethrowing one is undefined behaviour.
std::string readable(const std::exception_ptr& error, std::string_view serviceBaseUrl) {
    const std::string fallback = "Something went wrong. Please try again.";
    if (!error) {
        return fallback;
    }
    try {
        std::rethrow_exception(error);
    } catch (const SecurityApiException& e) {
        return e.message();
    } catch (const http::ClientError& e) {
        // There is no default branch, so a kind not listed here leaves the switch and gets the
        // fallback at the end.
        switch (e.kind()) {
            case http::ClientError::Kind::Connect:
                return connectionFailed(e, serviceBaseUrl);
            case http::ClientError::Kind::Tls:
                return "A secure connection to the quillarno service could not be established. "
                       "Check the device date and time, then try again.";
            case http::ClientError::Kind::Protocol:
                return std::string("The quillarno service connection failed: ") + e.what();
            case http::ClientError::Kind::Timeout:
                return "The quillarno service did not respond in time. Check the internet "
                       "connection, VPN, proxy, or firewall, then try again.";
        }
    } catch (...) {
    }
    return fallback;
}

std::string readable(const std::exception_ptr& error) {
    return readable(error, build::serviceBaseUrl());
}

}  // namespace tessaran::account
