/*
 * Runs XdgAutostart against a temporary config folder and checks both its answers and the desktop
 * file it leaves on disk. The fixture gives a test one item with a fixed program path, plus
 * helpers that read or overwrite the entry behind the item's back. Changes made from outside are
 * noticed through file system reports, so those tests poll with waitFor instead of asking once.
 */
#include "core/build_config.h"
#include "platform/xdg_autostart.h"
#include "tests/support/wait_for.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::settle;
using testing::waitFor;

class AutostartTest : public ::testing::Test {
protected:
    QTemporaryDir config;
    // Built after config, whose path it reads. The autostart folder does not exist yet, so
    // enable() has to make it, and the space in the program's path shows whether Exec is quoted.
    XdgAutostart item{config.path() + "/autostart", "/opt/Morrow lamp/bin/morrowlamp"};

    QByteArray entry() const {
        QFile file(item.entryPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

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
    // Disabling what is already off counts as success, so callers need not ask first.
    EXPECT_TRUE(item.disable());
}

// Edited by the desktop's own settings while the program runs: seen once the file
// system says so.
TEST_F(AutostartTest, AnEntryTurnedOffByTheDesktopCountsAsDisabled) {
    ASSERT_TRUE(item.enable());
    ASSERT_TRUE(item.enabled());
    rewrite("[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n");
    EXPECT_TRUE(waitFor([&] { return !item.enabled(); }));
    // Hidden=true now stands in an action's group. Only the key in [Desktop Entry] decides, so the
    // item counts as enabled again.
    rewrite("[Desktop Entry]\nType=Application\nExec=x\nHidden=false\n"
            "[Desktop Action x]\nHidden=true\n");
    EXPECT_TRUE(waitFor([&] { return item.enabled(); }));
    rewrite("[Desktop Entry]\nType=Application\nExec=x\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_TRUE(waitFor([&] { return !item.enabled(); }));
}

// The menu asks at every opening: the file is read once, and again only after a change,
// its own or another program's (the folder made, the entry removed).
TEST_F(AutostartTest, TheEntryIsReadOnceAndAgainOnlyWhenItChanges) {
    for (int opening = 0; opening < 5; ++opening) {
        EXPECT_FALSE(item.enabled());
    }
    // A missing entry is remembered too: five questions, one read.
    EXPECT_EQ(item.reads(), 1);
    XdgAutostart other{config.path() + "/autostart", "/usr/bin/morrowlamp"};
    ASSERT_TRUE(other.enable()); // another start of the program, say
    EXPECT_TRUE(waitFor([&] { return item.enabled(); }));
    const int reads = item.reads();
    settle(200);
    for (int opening = 0; opening < 5; ++opening) {
        EXPECT_TRUE(item.enabled());
    }
    // The count was taken before the pause, so a late report of the same write must not cause
    // another read.
    EXPECT_EQ(item.reads(), reads);
    ASSERT_TRUE(QFile::remove(item.entryPath()));
    EXPECT_TRUE(waitFor([&] { return !item.enabled(); }));
}

TEST_F(AutostartTest, QuotesTheProgramAsDesktopEntriesAsk) {
    XdgAutostart odd(config.path() + "/autostart", "/opt/a\"b$c\\d/run");
    ASSERT_TRUE(odd.enable());
    QFile file(odd.entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Two layers of escaping: inside the quotes a backslash goes before ", $ and \, then the
    // string rules of desktop entries double each backslash. A quote becomes \\" in the file, and
    // a single backslash becomes four.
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
