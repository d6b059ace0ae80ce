// Settings another program broke, met by the built program from outside: a file cut
// short keeps the pairing and says so once; a file that cannot be opened is never
// written over, and the menu says so.
#include "logic/setting_keys.h"
#include "platform/json_settings_store.h"
#include "tests/support/notification_server.h"
#include "tests/support/panel_host.h"
#include "tests/support/started_program.h"
#include "tests/support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::StartedProgram;
using testing::waitFor;

bool said(const testing::NotificationServer& server, const QString& part) {
    for (const auto& one : server.received()) {
        if (one.body.contains(part)) {
            return true;
        }
    }
    return false;
}

TEST(DamagedSettings, AFileCutShortKeepsThePairingAndSaysSoOnce) {
    testing::DevhubProcess hub;
    testing::NotificationServer server(true);
    testing::PanelHost panel;
    ASSERT_TRUE(panel.open());
    ASSERT_FALSE(StartedProgram::storePairing(hub).empty());
    const QString path = JsonSettingsStore::defaultPath();
    {
        QFile file(path); // a crash of another tool, halfway through its write
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(R"({"hub": ")" + hub.base() + R"(", "notify.do)"));
    }
    StartedProgram program;
    ASSERT_TRUE(program.start(hub));
    EXPECT_TRUE(waitFor([&] { return hub.requests("/api/v1/fleet").second >= 1; }, 15000));
    EXPECT_TRUE(waitFor([&] { return said(server, path + ".broken"); }, 10000));
    EXPECT_TRUE(QFile::exists(path + ".broken"));
    EXPECT_EQ(JsonSettingsStore(path, SettingKeys::all()).string("hub"), hub.base());
    EXPECT_EQ(panel.entryStartingWith("Not paired"), -1);
    EXPECT_TRUE(program.stop());

    // The next start finds whole settings: nothing more to say.
    const auto before = server.received().size();
    StartedProgram again;
    ASSERT_TRUE(again.start(hub));
    EXPECT_TRUE(waitFor([&] { return hub.requests("/api/v1/fleet").second >= 2; }, 15000));
    testing::settle(500);
    EXPECT_EQ(server.received().size(), before);
    EXPECT_TRUE(again.stop());
}

TEST(DamagedSettings, AFileThatCannotBeOpenedIsNeverWrittenOver) {
    testing::DevhubProcess hub;
    testing::PanelHost panel;
    ASSERT_TRUE(panel.open());
    const QString path = JsonSettingsStore::defaultPath();
    ASSERT_TRUE(QDir().mkpath(path)); // a folder in its place: root opens every file
    StartedProgram program;
    ASSERT_TRUE(program.start(hub, {"--hub", QString::fromStdString(hub.base())}));
    ASSERT_TRUE(waitFor([&] { return panel.registrations() == 1; }, 15000));
    EXPECT_NE(panel.entryStartingWith("The settings in " + path + " cannot be read"), -1);
    EXPECT_TRUE(program.stop());
    EXPECT_TRUE(QFileInfo(path).isDir());
}

} // namespace
} // namespace morrowlamp
