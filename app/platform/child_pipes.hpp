#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <string>
#include <utility>

namespace tessaran::platform::pipes {

// Everything a child writes to one of its pipes, until it closes it.
template <typename ReadablePipe>
boost::asio::awaitable<std::string> readAll(ReadablePipe& pipe) {
    std::string data;
    char chunk[8192];
    for (;;) {
        auto [ec, n] = co_await pipe.async_read_some(
            boost::asio::buffer(chunk), boost::asio::as_tuple(boost::asio::use_awaitable));
        data.append(chunk, n);
        if (ec) {
            co_return data;
        }
    }
}

// Hands the child its whole standard input, then closes it. A child that exits without reading
// is not an error.
template <typename WritablePipe>
boost::asio::awaitable<void> writeAndClose(WritablePipe& pipe, const std::string& text) {
    if (!text.empty()) {
        co_await boost::asio::async_write(pipe, boost::asio::buffer(text),
                                          boost::asio::as_tuple(boost::asio::use_awaitable));
    }
    boost::system::error_code ignored;
    pipe.close(ignored);
}

// Feeds standard input while collecting standard output and error; yields output and error.
template <typename WritablePipe, typename ReadablePipe>
boost::asio::awaitable<std::pair<std::string, std::string>> exchange(WritablePipe& in,
                                                                     ReadablePipe& out,
                                                                     ReadablePipe& err,
                                                                     const std::string& input) {
    using namespace boost::asio::experimental::awaitable_operators;
    auto [output, errorOutput] =
        co_await (writeAndClose(in, input) && readAll(out) && readAll(err));
    co_return std::pair{std::move(output), std::move(errorOutput)};
}

}  // namespace tessaran::platform::pipes
