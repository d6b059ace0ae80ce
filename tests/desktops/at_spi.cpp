// GLib's headers (the AT-SPI client library's) beside Qt's: the project builds with
// QT_NO_KEYWORDS, so their "signals" never clash.
#include "tests/desktops/at_spi.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <array>
#include <atspi/atspi.h>

namespace morrowlamp::testing {

namespace {

// Takes over a string the library allocated: the text is copied into the QString first, then
// freed. Null, which the calls below may give on failure, becomes an empty string, and g_free()
// accepts it.
QString taken(gchar* text) {
    QString out = QString::fromUtf8(text != nullptr ? text : "");
    g_free(text);
    return out;
}

// The role's own name, as AT-SPI spells it, whatever the program's language.
QString roleName(AtspiRole role) {
    // at-spi2-core 2.56 (Debian 13) names a push button "button", where 2.46 said "push
    // button": one name for the tests, whichever the library says.
    if (role == ATSPI_ROLE_PUSH_BUTTON) {
        return QStringLiteral("push button");
    }
    return taken(atspi_role_get_name(role));
}

// The constructor registers these and the destructor deregisters the same list, so a type added
// here is handled at both ends.
constexpr std::array listened{"object:state-changed:showing", "object:state-changed:focused",
                              "object:property-change:accessible-name"};

// The deleter of the nodes' handles. A Node can be built around a null pointer, and
// g_object_unref() does not accept one.
void unref(AtspiAccessible* object) {
    if (object != nullptr) {
        g_object_unref(object);
    }
}

// Says on the session bus what a screen reader says when it starts. The bus starts the
// accessibility bus's launcher on demand, which reads its settings' schemas from the
// data folders: it is given the session's, as a desktop's session gives its services
// (not for every test: with them, the settings portal finds back ends of desktops
// other than the host's, and starts them in vain).
bool announceScreenReader() {
    // Qt can't put a string map into a D-Bus message until its type is registered.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    auto environment =
        QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "UpdateActivationEnvironment");
    // Sent before the calls to org.a11y.Bus, because a new activation environment reaches only
    // services started after it.
    environment << QVariant::fromValue(
        QMap<QString, QString>{{"XDG_DATA_DIRS", qEnvironmentVariable("XDG_DATA_DIRS")}});
    bool all = QDBusConnection::sessionBus().call(environment).type() == QDBusMessage::ReplyMessage;
    for (const char* property : {"IsEnabled", "ScreenReaderEnabled"}) {
        auto call = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                   "org.freedesktop.DBus.Properties", "Set");
        // The Set method takes its value as a D-Bus variant, so the boolean is wrapped; a bare one
        // would not match the signature.
        call << QString("org.a11y.Status") << QString(property)
             << QVariant::fromValue(QDBusVariant(true));
        // The call stands before "&& all", so the second property is still set when something
        // before it failed. The wait is up to 10 seconds, as the first call may have to start the
        // service.
        all = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000).type() ==
                  QDBusMessage::ReplyMessage &&
              all;
    }
    return all;
}

} // namespace

// Takes over the caller's reference: whoever passes a pointer must own a reference to it and must
// not release it afterwards.
AtSpi::Node::Node(AtspiAccessible* held) : held_(held, unref) {}

// Errors are not reported: a failed call gives null and so an empty name. Callers can't tell an
// unnamed object from one that has gone.
QString AtSpi::Node::name() const {
    return held_ ? taken(atspi_accessible_get_name(held_.get(), nullptr)) : QString();
}

QString AtSpi::Node::role() const {
    return held_ ? roleName(atspi_accessible_get_role(held_.get(), nullptr)) : QString();
}

// The state is given by its short name in the library's enumeration, such as "focused". An unknown
// name gives false, so a misspelt state looks like one that is not set.
bool AtSpi::Node::has(const char* state) const {
    if (!held_) {
        return false;
    }
    AtspiStateSet* states = atspi_accessible_get_state_set(held_.get());
    GEnumClass* kinds = static_cast<GEnumClass*>(g_type_class_ref(ATSPI_TYPE_STATE_TYPE));
    const GEnumValue* kind = g_enum_get_value_by_nick(kinds, state);
    const bool found = kind != nullptr &&
                       atspi_state_set_contains(states, static_cast<AtspiStateType>(kind->value));
    // kind points into this class, so the class is released only after the last use of it.
    g_type_class_unref(kinds);
    g_object_unref(states);
    return found;
}

QStringList AtSpi::Node::keyBindings() const {
    QStringList out;
    AtspiAction* action = held_ ? atspi_accessible_get_action_iface(held_.get()) : nullptr;
    if (action == nullptr) {
        return out;
    }
    const int count = atspi_action_get_n_actions(action, nullptr);
    for (int i = 0; i < count; ++i) {
        // Actions without a key are left out, so a position in the result is not the action's
        // index.
        const QString binding = taken(atspi_action_get_key_binding(action, i, nullptr));
        if (!binding.isEmpty()) {
            out << binding;
        }
    }
    g_object_unref(action);
    return out;
}

QString AtSpi::Node::text() const {
    AtspiText* text = held_ ? atspi_accessible_get_text_iface(held_.get()) : nullptr;
    if (text == nullptr) {
        return {};
    }
    // From the first character to the end, which -1 stands for.
    QString out = taken(atspi_text_get_text(text, 0, -1, nullptr));
    g_object_unref(text);
    return out;
}

// Finds the objects tied to this one by a relation given by its short name, such as "labelled-by".
// One relation may have several targets, and each becomes a Node.
std::vector<AtSpi::Node> AtSpi::Node::related(const char* relation) const {
    std::vector<Node> out;
    if (!held_) {
        return out;
    }
    GArray* relations = atspi_accessible_get_relation_set(held_.get(), nullptr);
    if (relations == nullptr) {
        return out;
    }
    GEnumClass* kinds = static_cast<GEnumClass*>(g_type_class_ref(ATSPI_TYPE_RELATION_TYPE));
    const GEnumValue* kind = g_enum_get_value_by_nick(kinds, relation);
    for (guint i = 0; i < relations->len; ++i) {
        AtspiRelation* one = g_array_index(relations, AtspiRelation*, i);
        // An unknown relation name leaves kind null. The loop still runs to its end, because every
        // relation in the array has to be released whether it matches or not.
        if (kind != nullptr &&
            static_cast<int>(atspi_relation_get_relation_type(one)) == kind->value) {
            for (int t = 0; t < atspi_relation_get_n_targets(one); ++t) {
                out.emplace_back(atspi_relation_get_target(one, t));
            }
        }
        g_object_unref(one);
    }
    g_type_class_unref(kinds);
    // Frees the array's own storage; the relations it pointed to were released one by one above.
    g_array_free(relations, TRUE);
    return out;
}

std::vector<AtSpi::Node> AtSpi::Node::children() const {
    std::vector<Node> out;
    if (!held_) {
        return out;
    }
    const int count = atspi_accessible_get_child_count(held_.get(), nullptr);
    for (int i = 0; i < count; ++i) {
        // A child may go between the count and this call, and then null comes back and is skipped.
        // Each child is a reference of our own, which the Node takes over.
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(held_.get(), i, nullptr)) {
            out.emplace_back(child);
        }
    }
    return out;
}

// Searches depth first, starting with this node itself, and gives the first match or an empty
// Node. An empty name matches any name. Roles are compared as roleName() spells them, so a button
// is "push button" with either library version. Each node visited may cost several calls to the
// other program.
AtSpi::Node AtSpi::Node::find(const QString& role, const QString& name) const {
    if (!held_) {
        return {};
    }
    // "this->" is needed, since the parameters hide the methods of the same names.
    if (this->role() == role && (name.isEmpty() || this->name() == name)) {
        return *this;
    }
    for (const auto& child : children()) {
        if (Node found = child.find(role, name); found.valid()) {
            return found;
        }
    }
    return {};
}

AtSpi::AtSpi() {
    // The order matters: accessibility is switched on before the library connects. atspi_init()
    // gives 1 when it was already initialised, so only negative results count as failure and a
    // second AtSpi in the same process can start.
    if (!announceScreenReader() || atspi_init() < 0) {
        return;
    }
    // The listener keeps this pointer for heard(), so the object must stay at its address for as
    // long as it is registered.
    listener_ = atspi_event_listener_new(reinterpret_cast<AtspiEventListenerCB>(&AtSpi::heard),
                                         this, nullptr);
    ready_ = true;
    for (const char* type : listened) {
        // Registration comes before "&& ready_", so one refused type does not keep the rest from
        // being tried, yet ready_ ends up false.
        ready_ = atspi_event_listener_register(listener_, type, nullptr) != FALSE && ready_;
    }
}

AtSpi::~AtSpi() {
    // Null when the constructor gave up early. Otherwise the types are deregistered before the
    // listener is released, so that no event reaches an object that is gone.
    if (listener_ != nullptr) {
        for (const char* type : listened) {
            atspi_event_listener_deregister(listener_, type, nullptr);
        }
        g_object_unref(listener_);
    }
}

// Called by the library for each event. Role and name are asked for at once, so the record shows
// the source as it was when the event came, even if it changes or disappears later.
void AtSpi::heard(void* given, void* self) {
    auto* event = static_cast<AtspiEvent*>(given);
    Event heard{QString::fromUtf8(event->type), {}, {}, event->detail1};
    if (event->source != nullptr) {
        heard.role = roleName(atspi_accessible_get_role(event->source, nullptr));
        heard.name = taken(atspi_accessible_get_name(event->source, nullptr));
    }
    static_cast<AtSpi*>(self)->events_.push_back(std::move(heard));
    // The callback owns the event and has to free it; everything kept was copied into heard before
    // this.
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

AtSpi::Node AtSpi::application(qint64 pid, int timeoutMs) const {
    Node found;
    // The condition can only answer yes or no, so the match leaves through found. If the time runs
    // out first, found stays empty, which the caller sees with valid().
    waitFor(
        [&] {
            // Asked for again at each try, so that a program that registers during the wait can be
            // seen.
            Node desktop(atspi_get_desktop(0));
            for (const auto& application : desktop.children()) {
                // The library caches what it saw; a program that came later needs a look.
                if (atspi_accessible_get_process_id(application.held_.get(), nullptr) == pid) {
                    found = application;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

// Lists the events heard, one on each line and in order, for instance:
// object:state-changed:focused 1 on push button "Pair".
QString AtSpi::said() const {
    QString out;
    for (const auto& event : events_) {
        out += event.type + ' ' + QString::number(event.detail1) + " on " + event.role + " \"" +
               event.name + "\"\n";
    }
    return out;
}

QStringList AtSpi::focusedNames() const {
    QStringList out;
    for (const auto& event : events_) {
        // The same event type tells of focus gained (1) and lost (0); only gains are kept. An
        // object focused twice is listed twice, so the result is the path the focus took.
        if (event.type == "object:state-changed:focused" && event.detail1 == 1) {
            out << event.name;
        }
    }
    return out;
}

} // namespace morrowlamp::testing
