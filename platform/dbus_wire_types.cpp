/*
 * Writes and reads the image, tool tip and menu types as D-Bus structures, with a pair of
 * operators for each. The order of the fields is the wire format, so both operators of a pair must
 * change together and stay in step with what the other side expects. Qt can use them only after
 * registerDBusWireTypes() has run, which the menu does in its constructor.
 */
#include "platform/dbus_wire_types.h"

#include <QDBusMetaType>
#include <mutex>

namespace morrowlamp {

QDBusArgument& operator<<(QDBusArgument& out, const DBusImage& image) {
    out.beginStructure();
    out << image.width << image.height << image.pixels;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, DBusImage& image) {
    in.beginStructure();
    in >> image.width >> image.height >> image.pixels;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const DBusToolTip& tip) {
    out.beginStructure();
    // The images are themselves structures, so each goes through the operator for DBusImage.
    out << tip.iconName << tip.images << tip.title << tip.description;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, DBusToolTip& tip) {
    in.beginStructure();
    in >> tip.iconName >> tip.images >> tip.title >> tip.description;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const DBusMenuLayoutItem& item) {
    out.beginStructure();
    out << item.id << item.properties;
    // The children travel as variants: the type refers to itself.
    out.beginArray(QMetaType::fromType<QDBusVariant>());
    // Wrapping a child leads back into this operator, level by level. A leaf still writes an empty
    // array, as the structure must have the same fields for each entry.
    for (const auto& child : item.children) {
        out << QDBusVariant(QVariant::fromValue(child));
    }
    out.endArray();
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, DBusMenuLayoutItem& item) {
    in.beginStructure();
    in >> item.id >> item.properties;
    // The target may hold children from earlier use, and the loop only appends.
    item.children.clear();
    in.beginArray();
    while (!in.atEnd()) {
        QDBusVariant variant;
        in >> variant;
        // Qt hands over a structure inside a variant undecoded, as a QDBusArgument, so each child
        // is read by this same operator until an entry has no children.
        const QDBusArgument child = variant.variant().value<QDBusArgument>();
        DBusMenuLayoutItem decoded;
        child >> decoded;
        item.children.append(decoded);
    }
    in.endArray();
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const DBusMenuItemProperties& item) {
    out.beginStructure();
    out << item.id << item.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, DBusMenuItemProperties& item) {
    in.beginStructure();
    in >> item.id >> item.properties;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const DBusMenuItemKeys& item) {
    out.beginStructure();
    // DBusMenu sends its list of these empty, but the type still belongs to the signal's
    // signature.
    out << item.id << item.names;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, DBusMenuItemKeys& item) {
    in.beginStructure();
    in >> item.id >> item.names;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const DBusMenuEvent& event) {
    out.beginStructure();
    out << event.id << event.eventId << event.data << event.timestamp;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, DBusMenuEvent& event) {
    in.beginStructure();
    in >> event.id >> event.eventId >> event.data >> event.timestamp;
    in.endStructure();
    return in;
}

void registerDBusWireTypes() {
    static std::once_flag once;
    // Each menu constructed calls this, but the registration runs once; a second thread arriving
    // meanwhile waits until it is done.
    std::call_once(once, [] {
        qDBusRegisterMetaType<DBusImage>();
        // A list type needs its own registration; that of its element does not cover it.
        qDBusRegisterMetaType<DBusImageList>();
        qDBusRegisterMetaType<DBusToolTip>();
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<DBusMenuItemKeysList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        qDBusRegisterMetaType<DBusMenuShortcut>();
    });
}

} // namespace morrowlamp
