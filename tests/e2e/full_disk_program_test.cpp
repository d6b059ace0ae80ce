// The built program with its configuration on a file system that fills up: nothing it
// keeps is emptied or cut short, and its menu says why a change could not be saved.
#include "logic/setting_keys.h"
#include "platform/json_settings_store.h"
#include "tests/support/panel_host.h"
#include "tests/support/small_disk.h"
#include "tests/support/started_program.h"
#include "tests/support/wait_for.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>

namespace morrowlamp {
namespace {

using testing::PanelHost;
using testing::SmallDisk;
using testing::StartedProgram;
using testing::waitFor;

// The menu's entry at `path`, each step the first whose label starts so.
const DBusMenuLayoutItem* find(const DBusMenuLayoutItem& at, const QStringList& path,
                               int depth = 0) {
    if (depth == path.size()) {
        return &at;
    }
    for (const auto& child : at.children) {
        if (child.properties.value("label").toString().remove('_').startsWith(path[depth])) {
            return find(child, path, depth + 1);
        }
    }
    return nullptr;
}

// The entry's check mark, or none when the entry is not there.
std::optional<bool> checkMark(PanelHost& panel, const QStringList& path) {
    panel.menuCall("AboutToShow", {0});
    const auto menu = panel.layout();
    const auto* entry = find(menu, path);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return entry->properties.value("toggle-state").toInt() == 1;
}

bool choose(PanelHost& panel, const QStringList& path) {
    panel.menuCall("AboutToShow", {0});
    const auto menu = panel.layout();
    const auto* entry = find(menu, path);
    if (entry == nullptr) {
        return false;
    }
    panel.click(entry->id);
    return true;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

TEST(FullDisk, TheProgramKeepsItsFilesWholeAndSaysWhy) {
    if (!SmallDisk::available()) {
        GTEST_SKIP() << "no mount namespace here (tests/run-with-small-disks)";
    }
    SmallDisk disk;
    ASSERT_TRUE(disk.mounted());
    // The user's configuration folder on the small disk, for the test and the program.
    qputenv("XDG_CONFIG_HOME", disk.path().toUtf8());
    testing::DevhubProcess hub;
    ASSERT_FALSE(StartedProgram::storePairing(hub).empty());
    const QString settings = JsonSettingsStore::defaultPath();
    PanelHost panel;
    ASSERT_TRUE(panel.open());
    StartedProgram program;
    ASSERT_TRUE(program.start(hub));
    const QStringList warnings{"Notify me of", "New warnings"};
    const QStringList login{"Open at login"};
    ASSERT_TRUE(waitFor([&] { return checkMark(panel, warnings) == true; }, 15000));
    // The first read kept the hub's name: the file is as the program left it.
    ASSERT_TRUE(waitFor(
        [&] {
            return JsonSettingsStore(settings, SettingKeys::all()).strings(SettingKeys::hubNames);
        },
        10000));
    const QByteArray before = bytesOf(settings);

    ASSERT_TRUE(disk.fill());
    ASSERT_TRUE(choose(panel, warnings));
    ASSERT_TRUE(choose(panel, login));
    const QString said = "Morrowlamp could not save its settings: the disk is full. Changes last "
                         "until you quit.";
    EXPECT_TRUE(waitFor([&] { return checkMark(panel, {said}).has_value(); }, 5000));
    EXPECT_TRUE(checkMark(panel, {"\"Open at login\" could not be changed"}).has_value());
    // What the marks show is what the disk holds.
    EXPECT_EQ(checkMark(panel, warnings), true);
    EXPECT_EQ(checkMark(panel, login), false);
    EXPECT_EQ(bytesOf(settings), before);
    EXPECT_FALSE(QFile::exists(disk.path() + "/autostart/app.morrowlamp.Morrowlamp.desktop"));

    disk.free();
    ASSERT_TRUE(choose(panel, warnings));
    EXPECT_TRUE(waitFor([&] { return checkMark(panel, warnings) == false; }, 5000));
    EXPECT_FALSE(checkMark(panel, {said}).has_value());
    EXPECT_EQ(JsonSettingsStore(settings, SettingKeys::all()).boolean("notify.warn"), false);
    EXPECT_TRUE(program.stop());
}

} // namespace
} // namespace morrowlamp
