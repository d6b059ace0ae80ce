// Two sessions of one user (an X11 and a Wayland login, two seats), each with its own
// session bus and keyring and its own running program, on one configuration folder:
// neither undoes what the other saved, and each shows what the other changed.
#include "logic/setting_keys.h"
#include "platform/json_settings_store.h"
#include "tests/support/panel_host.h"
#include "tests/support/second_session.h"
#include "tests/support/started_program.h"
#include "tests/support/wait_for.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::PanelHost;
using testing::StartedProgram;
using testing::waitFor;

// The entry at `path` in the menu the panel reads, each step the first whose label
// starts so (access keys left out); -1 for none.
int entryAt(const DBusMenuLayoutItem& menu, const QStringList& path, int depth = 0) {
    if (depth == path.size()) {
        return menu.id;
    }
    for (const auto& child : menu.children) {
        if (child.properties.value("label").toString().remove('_').startsWith(path[depth])) {
            return entryAt(child, path, depth + 1);
        }
    }
    return -1;
}

// Whether the menu has an entry at `path`, and with `checked`, whether it is checked so.
bool has(PanelHost& panel, const QStringList& path, std::optional<bool> checked = {}) {
    panel.menuCall("AboutToShow", {0});
    const auto menu = panel.layout();
    std::function<const DBusMenuLayoutItem*(const DBusMenuLayoutItem&, int)> find =
        [&](const DBusMenuLayoutItem& at, int depth) -> const DBusMenuLayoutItem* {
        if (depth == path.size()) {
            return &at;
        }
        for (const auto& child : at.children) {
            if (child.properties.value("label").toString().remove('_').startsWith(path[depth])) {
                return find(child, depth + 1);
            }
        }
        return nullptr;
    };
    const auto* found = find(menu, 0);
    return found != nullptr &&
           (!checked || (found->properties.value("toggle-state").toInt() == 1) == *checked);
}

// Opens the menu and clicks the entry at `path`, as a panel does; false when it is not
// there (yet).
bool choose(PanelHost& panel, const QStringList& path) {
    panel.menuCall("AboutToShow", {0});
    const int id = entryAt(panel.layout(), path);
    if (id < 0) {
        return false;
    }
    panel.click(id);
    return true;
}

JsonSettingsStore settingsNow() {
    return JsonSettingsStore(JsonSettingsStore::defaultPath(), SettingKeys::all());
}

TEST(TwoSessions, NeitherCopyUndoesTheOthersChanges) {
    testing::DevhubProcess hub;
    hub.control("step"); // db1's disk fills up: a server to mute
    ASSERT_FALSE(StartedProgram::storePairing(hub).empty());
    testing::SecondSession other;
    ASSERT_TRUE(other.start());

    PanelHost here;
    PanelHost there(true, other.address());
    ASSERT_TRUE(here.open());
    ASSERT_TRUE(there.open());
    StartedProgram first;
    StartedProgram second;
    second.session = other.environment();
    ASSERT_TRUE(first.start(hub));
    ASSERT_TRUE(second.start(hub));
    const QStringList warnings{"Notify me of", "New warnings"};
    ASSERT_TRUE(waitFor([&] { return has(here, warnings, true); }, 15000));
    ASSERT_TRUE(waitFor([&] { return has(there, {"db1"}); }, 15000)); // its first read

    // One copy switches warnings off, the other mutes db1: both stay.
    ASSERT_TRUE(choose(here, warnings));
    const QStringList muteDb1{"Mute a server", "db1", "for 1 hour"};
    ASSERT_TRUE(waitFor([&] { return choose(there, muteDb1); }, 5000));
    ASSERT_TRUE(waitFor(
        [&] {
            const auto settings = settingsNow();
            const auto mutes = settings.strings(SettingKeys::mutes);
            return settings.boolean("notify.warn") == false && mutes && mutes->size() == 1;
        },
        10000));
    // Each shows the other's change.
    EXPECT_TRUE(waitFor([&] { return has(there, warnings, false); }, 10000));
    EXPECT_TRUE(waitFor([&] { return has(here, {"db1: muted until"}); }, 10000));
    EXPECT_TRUE(has(there, {"db1: muted until"}));

    // A hub paired beside it (here, as "Pair with another hub…" leaves it): both watch it.
    testing::DevhubProcess further({"--name", "lab", "--state", hub.state()});
    ASSERT_FALSE(StartedProgram::storePairing(further, true).empty());
    EXPECT_TRUE(waitFor([&] { return has(here, {"lab · "}); }, 15000));
    EXPECT_TRUE(waitFor([&] { return has(there, {"lab · "}); }, 15000));
    // Read there, and shown here under the name the other copy kept for it. (Whether
    // this session's keyring gives its token is the keyring's affair: two GNOME Keyring
    // daemons on one keyring file do not show each other's new items to a client that
    // is already connected.)
    EXPECT_TRUE(waitFor([&] { return has(here, {"lab · 1 problem"}); }, 15000));
    EXPECT_EQ(settingsNow().boolean("notify.warn"), false);
    EXPECT_EQ(settingsNow().strings(SettingKeys::mutes)->size(), 1U);

    EXPECT_TRUE(first.stop());
    EXPECT_TRUE(second.stop());
}

} // namespace
} // namespace morrowlamp
