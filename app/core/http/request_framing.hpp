#pragma once

#include <boost/beast/http/fields.hpp>

namespace tessaran::http {

// True when a request head frames its body in a way the server does not implement: a transfer
// coding other than one single "chunked", or a transfer coding together with Content-Length.
// Reading on from such a head would take body bytes for the next request.
bool hasUnsupportedFraming(const boost::beast::http::fields& head);

}  // namespace tessaran::http
