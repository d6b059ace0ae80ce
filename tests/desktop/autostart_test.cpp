/*
 * Checks the desktop entry that starts the program at login, written into a temporary folder in
 * place of the user's own. Each test gets a fresh folder and an `XdgAutostart` pointed at a
 * subfolder that does not exist yet. The tests switch the entry on or off through that object,
 * then read the file back or overwrite it to stand for what a desktop would leave there.
 */
#include "core/build_config.h"
#include "platform/xdg_autostart.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

class AutostartTest : public ::testing::Test {
protected:
    QTemporaryDir config;
    // Declared after `config`, whose path it needs when it is built. The space in the program's
    // path makes the quotes in `Exec` matter.
    XdgAutostart item{config.path() + "/autostart", "/opt/Morrow lamp/bin/morrowlamp"};

    QByteArray entry() const {
        QFile file(item.entryPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Needs `enable()` first: QFile creates the file but not its folder.
    void rewrite(const QByteArray& text) {
        QFile file(item.entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
};

TEST_F(AutostartTest, EnablingWritesADesktopEntryAndDisablingRemovesIt) {
    EXPECT_FALSE(item.enabled());
    ASSERT_TRUE(item.enable());
    EXPECT_EQ(item.entryPath(),
              config.path() + "/autostart/" + QString::fromUtf8(build::applicationId) + ".desktop");
    EXPECT_TRUE(item.enabled());
    const QByteArray text = entry();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/Morrow lamp/bin/morrowlamp\"\n")) << text.constData();
    ASSERT_TRUE(item.disable());
    EXPECT_FALSE(item.enabled());
    EXPECT_FALSE(QFile::exists(item.entryPath()));
    // Disabling what is already gone still succeeds.
    EXPECT_TRUE(item.disable());
}

TEST_F(AutostartTest, AnEntryTurnedOffByTheDesktopCountsAsDisabled) {
    ASSERT_TRUE(item.enable());
    rewrite("[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n");
    EXPECT_FALSE(item.enabled());
    rewrite("[Desktop Entry]\nType=Application\nExec=x\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_FALSE(item.enabled());
    // Only the main group counts: the `Hidden=true` here belongs to an action's group.
    rewrite("[Desktop Entry]\nType=Application\nExec=x\nHidden=false\n"
            "[Desktop Action x]\nHidden=true\n");
    EXPECT_TRUE(item.enabled());
}

TEST_F(AutostartTest, QuotesTheProgramAsDesktopEntriesAsk) {
    XdgAutostart odd(config.path() + "/autostart", "/opt/a\"b$c\\d/run");
    ASSERT_TRUE(odd.enable());
    QFile file(odd.entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Two layers of escaping: quoting puts a backslash before each special character, then the
    // entry's string rules double every backslash. In the file `"` becomes `\\"`, `$` becomes
    // `\\$`, and one backslash becomes four.
    EXPECT_TRUE(file.readAll().contains("\nExec=\"/opt/a\\\\\"b\\\\$c\\\\\\\\d/run\"\n"));
}

TEST_F(AutostartTest, AFailureIsReported) {
    QFile blocker(config.path() + "/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    EXPECT_FALSE(item.enable());
    EXPECT_FALSE(item.enabled());
}

} // namespace
} // namespace morrowlamp
