#include "platform/dbus_menu.h"

#include <QDBusMessage>
#include <QTimer>

namespace morrowlamp {

DBusMenu::DBusMenu(QObject* parent) : QObject(parent) {
    registerDBusWireTypes();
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

int DBusMenu::add(std::vector<Node>& nodes, const MenuItem& item) const {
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
        if (!item.shortcut.isEmpty()) {
            properties["shortcut"] =
                QVariant::fromValue(DBusMenuShortcut{{QStringList{"Control", item.shortcut}}});
        }
    }
    std::vector<int> children;
    for (const auto& child : item.children) {
        children.push_back(add(nodes, child));
    }
    if (!children.empty()) {
        properties["children-display"] = QString("submenu");
    }
    auto& node = nodes[static_cast<size_t>(position)];
    node.properties = std::move(properties);
    node.children = std::move(children);
    node.activate = item.activate;
    return position;
}

bool DBusMenu::rebuild() {
    MenuItem root;
    if (source_) {
        root.children = source_();
    }
    std::vector<Node> nodes;
    add(nodes, root);
    nodes[0].properties = {{"children-display", QString("submenu")}};
    const bool changed = nodes != nodes_;
    if (changed) {
        base_ += static_cast<int>(nodes_.size());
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
    const int position = id - base_;
    return position >= 1 && position < static_cast<int>(nodes_.size()) ? position : -1;
}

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
    if (calledFromDBus()) {
        sendErrorReply(QDBusError::InvalidArgs, QString("No menu entry has the id %1.").arg(id));
    }
}

uint DBusMenu::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                         DBusMenuLayoutItem& layout) {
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

bool DBusMenu::click(int id, const QString& eventId) {
    if (!known(id)) {
        return false;
    }
    const Node& node = nodes_[static_cast<size_t>(at(id))];
    if (eventId == "clicked" && node.activate && node.properties.value("enabled", true).toBool()) {
        // After the reply: an action may open a window and wait in it.
        QTimer::singleShot(0, this, node.activate);
    }
    return true;
}

void DBusMenu::Event(int id, const QString& eventId, const QDBusVariant& /*data*/,
                     uint /*timestamp*/) {
    if (!click(id, eventId)) {
        refuse(id);
    }
}

QList<int> DBusMenu::EventGroup(const QList<DBusMenuEvent>& events) {
    QList<int> unknown;
    for (const auto& event : events) {
        if (!click(event.id, event.eventId)) {
            unknown.append(event.id);
        }
    }
    if (!events.isEmpty() && unknown.size() == events.size()) {
        refuse(unknown.front());
    }
    return unknown;
}

bool DBusMenu::AboutToShow(int id) {
    if (id == 0) {
        return rebuild();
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
            if (rebuild()) {
                updates.append(0);
            }
        } else if (!known(id)) {
            idErrors.append(id);
        }
    }
    return updates;
}

} // namespace morrowlamp
