/*
 * Turns a parsed JSON value into nested Qt variants by recursion: containers convert their members
 * first, and scalars end the descent.
 */
#include "app/desktop/agent_pages/json_variant.hpp"

#include <QVariantList>
#include <QVariantMap>

namespace tessaran::desktop {

QVariant toVariant(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            QVariantMap map;
            for (const auto& [key, member] : value.items()) {
                // QVariantMap sorts by key, so members come out in key order rather than in the
                // order they were added.
                map.insert(QString::fromStdString(key), toVariant(member));
            }
            return map;
        }
        case Json::value_t::array: {
            QVariantList list;
            list.reserve(static_cast<qsizetype>(value.size()));
            for (const auto& element : value) {
                list.append(toVariant(element));
            }
            return list;
        }
        case Json::value_t::string:
            return QString::fromStdString(value.get<std::string>());
        case Json::value_t::boolean:
            return value.get<bool>();
        case Json::value_t::number_integer:
            // Whole numbers stay 64-bit integers, signed or unsigned as the parser stored them,
            // because a double loses exactness above 2^53.
            return QVariant::fromValue(value.get<qint64>());
        case Json::value_t::number_unsigned:
            return QVariant::fromValue(value.get<quint64>());
        case Json::value_t::number_float:
            return value.get<double>();
        default:
            // Null, and the binary and discarded kinds, become an invalid QVariant.
            return {};
    }
}

}  // namespace tessaran::desktop
