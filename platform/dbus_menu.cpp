/*
 * Serves a menu to a panel over D-Bus and turns the panel's clicks back into actions. A rebuild
 * flattens the source's tree into a list of nodes, root first; an entry's id is its position in
 * that list plus a base that moves on when the layout changes. While the menu is open only check
 * marks are updated, and any other change waits for the menu to close or open again. The build
 * shown at closing is kept for a short while, so that a late click still finds its entry.
 */
#include "platform/dbus_menu.h"

#include "platform/logging.h"

#include <QDBusMessage>
#include <limits>
#include <utility>

namespace morrowlamp {

DBusMenu::DBusMenu(QObject* parent)
    : QObject(parent), openTimer_(new QTimer(this)), seenTimer_(new QTimer(this)) {
    registerDBusWireTypes();
    openTimer_->setSingleShot(true);
    openTimer_->setInterval(longestOpen);
    // A timeout takes the same path as a real "closed", so a change held back still reaches the
    // panel.
    connect(openTimer_, &QTimer::timeout, this, &DBusMenu::closed);
    seenTimer_->setSingleShot(true);
    seenTimer_->setInterval(seenHeld);
    connect(seenTimer_, &QTimer::timeout, this, [this] { seen_.clear(); });
}

// Saying "opened" again starts the full interval anew. The kept build goes, as clicks now refer to
// what is on the screen.
void DBusMenu::opened() {
    open_ = true;
    seen_.clear();
    seenTimer_->stop();
    openTimer_->start();
}

bool DBusMenu::rebuildForOpening() {
    // rebuild() holds a new layout back while open_ is true, as it still is when the last opening
    // was never closed.
    open_ = false;
    const bool changed = rebuild();
    opened();
    return changed;
}

void DBusMenu::closed() {
    openTimer_->stop();
    // Some panels (Plasma 6) say "closed" before "clicked": the click names an entry of
    // what the user saw, which the rebuild below replaces.
    if (open_) {
        seen_ = nodes_;
        seenBase_ = base_;
        seenTimer_->start();
    }
    // Cleared before rebuild(), which would otherwise put the change off again.
    open_ = false;
    if (std::exchange(pending_, false)) {
        rebuild();
    }
}

// A parent stands before its children in the list, so out[i] is finished when they are reached.
// The 0x1f between labels keeps "A" over "BC" apart from "AB" over "C".
std::vector<QString> DBusMenu::paths(const std::vector<Node>& nodes) {
    std::vector<QString> out(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (const int child : nodes[i].children) {
            out[static_cast<std::size_t>(child)] =
                out[i] + QChar(0x1f) +
                nodes[static_cast<std::size_t>(child)].properties.value("label").toString();
        }
    }
    return out;
}

void DBusMenu::updateChecks(const std::vector<Node>& newer) {
    const auto shownPaths = paths(nodes_);
    const auto newerPaths = paths(newer);
    QList<DBusMenuItemProperties> changed;
    for (std::size_t i = 0; i < newer.size(); ++i) {
        const QVariant state = newer[i].properties.value("toggle-state");
        if (!state.isValid()) {
            continue;
        }
        for (std::size_t j = 0; j < nodes_.size(); ++j) {
            if (shownPaths[j] == newerPaths[i] && nodes_[j].properties.contains("toggle-state") &&
                nodes_[j].properties.value("toggle-state") != state) {
                // Written into the shown build too, so that rebuild() can compare again and see
                // whether anything besides check marks differs.
                nodes_[j].properties["toggle-state"] = state;
                changed.append({idOf(static_cast<int>(j)), {{"toggle-state", state}}});
            }
        }
    }
    if (!changed.isEmpty()) {
        Q_EMIT ItemsPropertiesUpdated(changed, {});
    }
}

void DBusMenu::setSource(Source source) {
    source_ = std::move(source);
}

void DBusMenu::setRightToLeft(bool rightToLeft) {
    rightToLeft_ = rightToLeft;
}

QString DBusMenu::escapeLabel(const QString& text) {
    QString out = text;
    return out.replace('_', "__");
}

// Adds the entry and then, depth first, all that is below it, and returns its position: a root
// holding A, with B inside, and then C gives root 0, A 1, B 2, C 3.
int DBusMenu::add(std::vector<Node>& nodes, const DBusMenuItem& item) const {
    const int position = static_cast<int>(nodes.size());
    nodes.emplace_back();
    QVariantMap properties;
    if (item.separator) {
        properties["type"] = QString("separator");
    } else {
        properties["label"] = escapeLabel(item.label);
        properties["enabled"] = item.enabled;
        if (item.checkable) {
            properties["toggle-type"] = QString("checkmark");
            properties["toggle-state"] = item.checked ? 1 : 0;
        }
        if (!item.iconPng.isEmpty()) {
            properties["icon-data"] = item.iconPng;
        } else if (!item.iconName.isEmpty()) {
            properties["icon-name"] = item.iconName;
        }
        if (!item.description.isEmpty()) {
            properties["accessible-desc"] = item.description;
        }
        if (!item.shortcut.isEmpty()) {
            properties["shortcut"] =
                QVariant::fromValue(DBusMenuShortcut{{QStringList{"Control", item.shortcut}}});
        }
    }
    std::vector<int> children;
    children.reserve(item.children.size());
    for (const auto& child : item.children) {
        children.push_back(add(nodes, child));
    }
    if (!children.empty()) {
        properties["children-display"] = QString("submenu");
    }
    // Looked up only now: the recursive calls grow the vector, which can move its elements and
    // leave an earlier reference dangling.
    auto& node = nodes[static_cast<size_t>(position)];
    node.properties = std::move(properties);
    node.children = std::move(children);
    node.activate = item.activate;
    return position;
}

bool DBusMenu::rebuild() {
    DBusMenuItem root;
    if (source_) {
        root.children = source_();
    }
    std::vector<Node> nodes;
    add(nodes, root);
    nodes[0].properties = {{"children-display", QString("submenu")}};
    // Node's comparison leaves the actions out, so a new action alone is no change of layout.
    const bool changed = nodes != nodes_;
    if (changed && open_) {
        updateChecks(nodes); // a check mark shows at once
        if (nodes != nodes_) {
            pending_ = true; // the rest waits: nothing moves under the pointer
        }
        return false;
    }
    pending_ = false;
    if (changed) {
        // Skips the ids of the build being replaced: with base 5 and 4 nodes they were 6 to 8, so
        // the base becomes 9 and the next entries start at 10.
        base_ += static_cast<int>(nodes_.size());
        // Ids are 32-bit: after some hundreds of millions of changes they start again
        // from the bottom, which no panel remembers by then.
        if (base_ > std::numeric_limits<int>::max() / 2) {
            base_ = 0;
        }
    }
    // The actions are taken afresh even when the layout is the same: they act on
    // the state as it is now.
    nodes_ = std::move(nodes);
    if (changed) {
        ++revision_;
        Q_EMIT LayoutUpdated(revision_, 0);
    }
    return changed;
}

int DBusMenu::at(int id) const {
    if (nodes_.empty()) {
        return -1;
    }
    if (id == 0) {
        return 0;
    }
    // With base 5, id 7 is position 2. Id 5 would be position 0 and is turned down, since the root
    // answers to 0 alone.
    const int position = id - base_;
    return position >= 1 && position < static_cast<int>(nodes_.size()) ? position : -1;
}

// A panel may ask before the first rebuild. Once built, the list is not empty again, since even a
// menu without entries has its root.
void DBusMenu::ensureBuilt() {
    if (nodes_.empty()) {
        rebuild();
    }
}

QVariantMap DBusMenu::filtered(int position, const QStringList& names) const {
    const QVariantMap& all = nodes_[static_cast<size_t>(position)].properties;
    if (names.isEmpty()) {
        return all;
    }
    QVariantMap out;
    for (const auto& name : names) {
        if (const auto found = all.find(name); found != all.end()) {
            out.insert(name, found.value());
        }
    }
    return out;
}

// A negative depth goes all the way down, 0 gives the entry alone, and 1 adds its direct children.
DBusMenuLayoutItem DBusMenu::layoutOf(int position, int depth, const QStringList& names) const {
    DBusMenuLayoutItem item{idOf(position), filtered(position, names), {}};
    if (depth != 0) {
        for (const int child : nodes_[static_cast<size_t>(position)].children) {
            item.children.append(layoutOf(child, depth < 0 ? -1 : depth - 1, names));
        }
    }
    return item;
}

void DBusMenu::refuse(int id) {
    qCDebug(menuLog) << "the panel named an entry the menu does not have:" << id;
    if (calledFromDBus()) {
        sendErrorReply(QDBusError::InvalidArgs, QString("No menu entry has the id %1.").arg(id));
    }
}

uint DBusMenu::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                         DBusMenuLayoutItem& layout) {
    qCDebug(menuLog) << "layout asked from entry" << parentId << "depth" << recursionDepth;
    ensureBuilt();
    if (!known(parentId)) {
        refuse(parentId);
        return revision_;
    }
    layout = layoutOf(at(parentId), recursionDepth, propertyNames);
    return revision_;
}

DBusMenuItemPropertiesList DBusMenu::GetGroupProperties(const QList<int>& ids,
                                                        const QStringList& propertyNames) {
    ensureBuilt();
    DBusMenuItemPropertiesList out;
    // No ids means the whole menu, root included. Otherwise unknown ids are left out without an
    // error, so the answer can be shorter than the request.
    if (ids.isEmpty()) {
        for (int position = 0; position < static_cast<int>(nodes_.size()); ++position) {
            out.append({idOf(position), filtered(position, propertyNames)});
        }
        return out;
    }
    for (const int id : ids) {
        if (known(id)) {
            out.append({id, filtered(at(id), propertyNames)});
        }
    }
    return out;
}

QDBusVariant DBusMenu::GetProperty(int id, const QString& name) {
    ensureBuilt();
    if (!known(id)) {
        refuse(id);
        return {};
    }
    return QDBusVariant(nodes_[static_cast<size_t>(at(id))].properties.value(name));
}

const DBusMenu::Node* DBusMenu::clickable(int id) const {
    if (known(id)) {
        return &nodes_[static_cast<size_t>(at(id))];
    }
    // Ids are never reused, so one of the build last seen names that entry alone.
    const int position = id - seenBase_;
    // If the closed menu had base 5 and 4 nodes and the new base is 9, a click on id 7 misses the
    // last build and finds position 2 here.
    if (id != 0 && position >= 1 && position < static_cast<int>(seen_.size())) {
        return &seen_[static_cast<size_t>(position)];
    }
    return nullptr;
}

// Returns false only for an id found in neither build. Another event, or a click on a disabled
// entry, runs nothing and still returns true.
bool DBusMenu::click(int id, const QString& eventId) {
    const Node* found = clickable(id);
    if (found == nullptr) {
        return false;
    }
    const Node& node = *found;
    if (eventId == "clicked" && node.activate && node.properties.value("enabled", true).toBool()) {
        // After the reply: an action may open a window and wait in it. A toggle's new
        // check mark shows at once.
        QTimer::singleShot(0, this, [this, activate = node.activate] {
            // Runs on a copy of the action, since a rebuild in the meantime may have freed the
            // node.
            activate();
            rebuild();
        });
    }
    return true;
}

void DBusMenu::Event(int id, const QString& eventId, const QDBusVariant& /*data*/,
                     uint /*timestamp*/) {
    qCDebug(menuLog) << "event" << eventId << "on entry" << id;
    if (id == 0 && eventId == "opened") {
        opened();
    } else if (id == 0 && eventId == "closed") {
        closed();
    }
    if (!click(id, eventId)) {
        refuse(id);
    }
}

QList<int> DBusMenu::EventGroup(const QList<DBusMenuEvent>& events) {
    QList<int> unknown;
    for (const auto& event : events) {
        qCDebug(menuLog) << "event" << event.eventId << "on entry" << event.id << "(in a group)";
        if (!click(event.id, event.eventId)) {
            unknown.append(event.id);
        }
    }
    // The call fails as a whole only when no event found its entry; otherwise the unknown ids just
    // go back in the result.
    if (!events.isEmpty() && unknown.size() == events.size()) {
        refuse(unknown.front());
    }
    return unknown;
}

bool DBusMenu::AboutToShow(int id) {
    qCDebug(menuLog) << "about to show entry" << id;
    if (id == 0) {
        return rebuildForOpening();
    }
    ensureBuilt();
    if (!known(id)) {
        refuse(id);
    }
    // Submenus are built with the root.
    return false;
}

QList<int> DBusMenu::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    QList<int> updates;
    ensureBuilt();
    for (const int id : ids) {
        if (id == 0) {
            if (rebuildForOpening()) {
                updates.append(0);
            }
        } else if (!known(id)) {
            // Reported through idErrors and not as an error reply, so the rest of the group is
            // still handled.
            idErrors.append(id);
        }
    }
    return updates;
}

} // namespace morrowlamp
