/*
 * Wakes a computer by sending a magic packet over UDP. parseMacAddress turns text into six bytes,
 * magicPacket repeats them in the wake format, and sendWakeOnLan sends that packet to one IPv4
 * address on each port given.
 */
#include "tools/tessaran_remote/wake_on_lan.hpp"

#include "app/core/errors.hpp"

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tessaran::remote {

namespace asio = boost::asio;
using asio::ip::udp;

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

MacAddress parseMacAddress(std::string_view text) {
    // The length picks the form: 17 characters with separators, 12 without.
    const bool separated = text.size() == 17;
    if (!separated && text.size() != 12) {
        throw FormatError("\"" + std::string(text) + "\" is not a MAC address.");
    }
    // The first separator sets the one for the whole address, so colons and dashes cannot be
    // mixed.
    const char separator = separated ? text[2] : '\0';
    MacAddress mac{};
    for (std::size_t i = 0; i < mac.size(); ++i) {
        const std::size_t at = separated ? i * 3 : i * 2;
        const int high = hexValue(text[at]);
        const int low = hexValue(text[at + 1]);
        // The last pair starts at 15, so text[17] would lie past the end; i == 5 skips that read.
        const bool separatorOk =
            !separated || i == 5 ||
            ((separator == ':' || separator == '-') && text[at + 2] == separator);
        if (high < 0 || low < 0 || !separatorOk) {
            throw FormatError("\"" + std::string(text) + "\" is not a MAC address.");
        }
        // "a5" gives 10 * 16 + 5 = 165.
        mac[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return mac;
}

// Six 0xff bytes and sixteen copies of the address make 102 bytes.
std::vector<std::uint8_t> magicPacket(const MacAddress& mac) {
    std::vector<std::uint8_t> packet(6, 0xff);
    for (int i = 0; i < 16; ++i) {
        packet.insert(packet.end(), mac.begin(), mac.end());
    }
    return packet;
}

std::vector<unsigned short> wakePorts() {
    return {9, 7};
}

asio::awaitable<void> sendWakeOnLan(MacAddress mac, std::string address,
                                    std::vector<unsigned short> ports) {
    boost::system::error_code ec;
    const auto target = asio::ip::make_address_v4(address, ec);
    if (ec) {
        throw FormatError("\"" + address + "\" is not an IPv4 address.");
    }
    udp::socket socket(co_await asio::this_coro::executor, udp::endpoint(udp::v4(), 0));
    // Without this option the system refuses to send to a broadcast address.
    socket.set_option(asio::socket_base::broadcast(true));
    // The buffer passed to async_send_to does not own its bytes; the packet stays alive in the
    // coroutine's frame until the last send completes.
    const auto packet = magicPacket(mac);
    for (const unsigned short port : ports) {
        co_await socket.async_send_to(asio::buffer(packet), udp::endpoint(target, port),
                                      asio::use_awaitable);
    }
}

}  // namespace tessaran::remote
