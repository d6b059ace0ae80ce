#pragma once

#include "platform/dbus_menu_item.h"
#include "platform/dbus_wire_types.h"

#include <QDBusContext>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <vector>

namespace morrowlamp {

// A menu exported as com.canonical.dbusmenu, for the panel that shows a status
// item. The entries come from a source asked again whenever the panel is about to
// open the menu. A layout that changed gets ids never used before: panels keep what
// they know of an id, so a reused one would carry an old entry's check mark or
// shortcut onto a new entry.
//
// The menu holds still while it is open (from the panel's "opened" event, or its
// AboutToShow, until its "closed" event): a change of the state waits until it closes,
// so nothing moves under the pointer and a click on what the user sees still works.
// Only check marks change at once, in place, with the same ids. A click that comes
// just after "closed" still acts on the entry the user saw.
class DBusMenu : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    using Source = std::function<std::vector<DBusMenuItem>()>;

    explicit DBusMenu(QObject* parent = nullptr);

    void setSource(Source source);
    void setRightToLeft(bool rightToLeft);
    // Asks the source again; when the layout differs, tells the panel and says so.
    // While the menu is open, only new check marks are sent; the rest waits until it
    // closes.
    bool rebuild();
    bool isOpen() const { return open_; }

    // A panel that never says "closed" does not hold the menu still for longer.
    static constexpr std::chrono::seconds longestOpen{60};
    // How long a click on the build the user saw still acts after the menu closed.
    static constexpr std::chrono::seconds seenHeld{5};

    // The label as the protocol reads it: "_" marks a mnemonic, so it is doubled.
    static QString escapeLabel(const QString& text);

    uint version() const { return 3; }
    QString textDirection() const { return rightToLeft_ ? "rtl" : "ltr"; }
    QString status() const { return "normal"; }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    Q_SCRIPTABLE uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                morrowlamp::DBusMenuLayoutItem& layout);
    Q_SCRIPTABLE morrowlamp::DBusMenuItemPropertiesList
    GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    Q_SCRIPTABLE QDBusVariant GetProperty(int id, const QString& name);
    Q_SCRIPTABLE void Event(int id, const QString& eventId, const QDBusVariant& data,
                            uint timestamp);
    Q_SCRIPTABLE QList<int> EventGroup(const QList<morrowlamp::DBusMenuEvent>& events);
    Q_SCRIPTABLE bool AboutToShow(int id);
    Q_SCRIPTABLE QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

Q_SIGNALS:
    Q_SCRIPTABLE void
    ItemsPropertiesUpdated(const QList<morrowlamp::DBusMenuItemProperties>& updatedProps,
                           const QList<morrowlamp::DBusMenuItemKeys>& removedProps);
    Q_SCRIPTABLE void LayoutUpdated(uint revision, int parent);
    Q_SCRIPTABLE void ItemActivationRequested(int id, uint timestamp);

private:
    struct Node {
        QVariantMap properties;
        std::function<void()> activate;
        std::vector<int> children; // positions in the build

        bool operator==(const Node& other) const {
            return properties == other.properties && children == other.children;
        }
    };

    void ensureBuilt();
    int add(std::vector<Node>& nodes, const DBusMenuItem& item) const;
    DBusMenuLayoutItem layoutOf(int position, int depth, const QStringList& names) const;
    QVariantMap filtered(int position, const QStringList& names) const;
    // The position of an id in the last build, or -1.
    int at(int id) const;
    int idOf(int position) const { return position == 0 ? 0 : base_ + position; }
    bool known(int id) const { return at(id) >= 0; }
    // The entry a click names: in the last build, or in the one the user last saw.
    const Node* clickable(int id) const;
    bool click(int id, const QString& eventId);
    void opened();
    // A panel's AboutToShow on the root: the newest state, then the menu holds still.
    bool rebuildForOpening();
    void closed();
    // Brings the check marks of the shown build up to date from a newer one, entry by
    // entry where the label (and those of its parents) is the same; the ids stay.
    void updateChecks(const std::vector<Node>& newer);
    // Every entry's labels from the root down, joined: what it means to the user.
    static std::vector<QString> paths(const std::vector<Node>& nodes);
    void refuse(int id);

    Source source_;
    std::vector<Node> nodes_; // the last build; the root first
    int base_ = 0;            // ids of the last build: the root 0, then base_ + position
    uint revision_ = 0;
    bool rightToLeft_ = false;
    bool open_ = false;
    bool pending_ = false; // a change waits for the menu to close
    QTimer* openTimer_ = nullptr;
    std::vector<Node> seen_; // the build shown when the menu last closed, for a while
    int seenBase_ = 0;
    QTimer* seenTimer_ = nullptr;
};

} // namespace morrowlamp
