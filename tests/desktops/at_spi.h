#pragma once

#include "tests/support/wait_for.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

using AtspiAccessible = struct _AtspiAccessible;
using AtspiEventListener = struct _AtspiEventListener;

namespace morrowlamp::testing {

// A screen reader's view of the session, through the AT-SPI client library as Orca
// has it: the tree of a program's accessible objects, and the events it sends. Making
// one says, as a screen reader does when it starts, that one is listening
// (org.a11y.Status), so that Qt programs started after it open their side.
class AtSpi {
public:
    // One accessible object, held.
    class Node {
    public:
        Node() = default;
        explicit Node(AtspiAccessible* held); // takes the reference
        bool valid() const noexcept { return held_ != nullptr; }
        QString name() const;
        QString role() const;              // AT-SPI's name for it: "push button", "alert"…
        bool has(const char* state) const; // "is-default", "focused", "showing", "read-only"…
        QStringList keyBindings() const;   // of its actions
        QString text() const;              // its Text interface's whole text; empty without
        // The objects related to it so: "labelled-by", "label-for", "described-by"…
        std::vector<Node> related(const char* relation) const;
        std::vector<Node> children() const;
        // The first below it (itself included) with the role and, unless empty, the name.
        Node find(const QString& role, const QString& name = {}) const;

    private:
        friend class AtSpi;
        std::shared_ptr<AtspiAccessible> held_;
    };

    // An event as a screen reader gets it.
    struct Event {
        QString type; // "object:state-changed:showing", "object:state-changed:focused"…
        QString role; // the source's
        QString name; // the source's
        int detail1 = 0;
    };

    AtSpi();
    ~AtSpi();
    AtSpi(const AtSpi&) = delete;
    AtSpi& operator=(const AtSpi&) = delete;

    // Whether the accessibility bus answered.
    bool ready() const noexcept { return ready_; }
    // The application object of the process, once it shows on the desktop.
    Node application(qint64 pid, int timeoutMs = 15000) const;

    // Every event since the start or the last clear, in order.
    const std::vector<Event>& events() const noexcept { return events_; }
    void clearEvents() {
        events_.clear();
        looked_ = 0;
    }
    // Waits for an event that `match` accepts, after the one found last, and gives it
    // (an empty type when none came).
    template <class Match> Event awaitEvent(Match match, int timeoutMs = 10000);
    // Every event heard, one a line, for a failure's reader.
    QString said() const;
    // The names of the objects that took the focus, in order.
    QStringList focusedNames() const;

private:
    static void heard(void* event, void* self);

    bool ready_ = false;
    AtspiEventListener* listener_ = nullptr;
    std::vector<Event> events_;
    std::size_t looked_ = 0;
};

template <class Match> AtSpi::Event AtSpi::awaitEvent(Match match, int timeoutMs) {
    Event found;
    waitFor(
        [&] {
            for (std::size_t at = looked_; at < events_.size(); ++at) {
                if (match(events_[at])) {
                    found = events_[at];
                    looked_ = at + 1;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

} // namespace morrowlamp::testing
