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
    const int id = static_cast<int>(nodes.size());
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
    nodes[id].properties = std::move(properties);
    nodes[id].children = std::move(children);
    nodes[id].activate = item.activate;
    return id;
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
    // The actions are taken afresh even when the layout is the same: they act on
    // the state as it is now.
    nodes_ = std::move(nodes);
    if (changed) {
        ++revision_;
        Q_EMIT LayoutUpdated(revision_, 0);
    }
    return changed;
}

void DBusMenu::ensureBuilt() {
    if (nodes_.empty()) {
        rebuild();
    }
}

QVariantMap DBusMenu::filtered(int id, const QStringList& names) const {
    const QVariantMap& all = nodes_[static_cast<size_t>(id)].properties;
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

DBusMenuLayoutItem DBusMenu::layoutOf(int id, int depth, const QStringList& names) const {
    DBusMenuLayoutItem item{id, filtered(id, names), {}};
    if (depth != 0) {
        for (const int child : nodes_[static_cast<size_t>(id)].children) {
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
    layout = layoutOf(parentId, recursionDepth, propertyNames);
    return revision_;
}

DBusMenuItemPropertiesList DBusMenu::GetGroupProperties(const QList<int>& ids,
                                                        const QStringList& propertyNames) {
    ensureBuilt();
    DBusMenuItemPropertiesList out;
    if (ids.isEmpty()) {
        for (int id = 0; id < static_cast<int>(nodes_.size()); ++id) {
            out.append({id, filtered(id, propertyNames)});
        }
        return out;
    }
    for (const int id : ids) {
        if (known(id)) {
            out.append({id, filtered(id, propertyNames)});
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
    return QDBusVariant(nodes_[static_cast<size_t>(id)].properties.value(name));
}

bool DBusMenu::click(int id, const QString& eventId) {
    if (!known(id)) {
        return false;
    }
    const Node& node = nodes_[static_cast<size_t>(id)];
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
