#pragma once

#include "app/core/json.hpp"

#include <QVariant>

namespace tessaran::desktop {

// A JSON value as QML sees it: objects as maps, arrays as lists, texts as UTF-8 strings.
QVariant toVariant(const Json& value);

}  // namespace tessaran::desktop
