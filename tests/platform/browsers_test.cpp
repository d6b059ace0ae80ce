/*
 * Drives GioBrowsers against real desktop files and real launches. The suite's setup writes the
 * browsers, their MIME caches and the default once; a launch then runs a shell script that appends
 * its arguments to a log, and the tests poll that log to see which browser got which address. The
 * log is emptied before each test, but the installed browsers are shared, so a test that adds one
 * has to take it away again.
 */
#include "platform/gio_browsers.h"
#include "tests/support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <set>

namespace morrowlamp {
namespace {

using testing::settle;
using testing::waitFor;

// Hand-made browsers in the session's private XDG folders, written before GIO first
// looks at them. Each records what it was asked to open; one cannot start at all.
class BrowsersTest : public ::testing::Test {
protected:
    static QString root() { return QDir::homePath() + "/browsers"; }
    static QString log() { return root() + "/opened.log"; }
    // D-Bus activation takes the bus name from the desktop file's name without its suffix, so this
    // has to be a valid bus name with dots in it.
    static inline const QByteArray stuck = "org.example.Stuck";

    // Missing parent folders are made first. The recorder script needs the executable flag, since
    // it is started directly through its #! line.
    static void write(const QString& path, const QByteArray& text, bool executable = false) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        if (executable) {
            file.setPermissions(file.permissions() | QFile::ExeOwner);
        }
    }

    // The launcher puts the address in place of %u. What is passed as extra lands at the end of
    // the [Desktop Entry] group, so it must be whole lines, each with its own line break.
    static QByteArray desktopEntry(const QByteArray& name, const QByteArray& exec,
                                   const QByteArray& mime = "x-scheme-handler/https;",
                                   const QByteArray& extra = "") {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec +
               " %u\nIcon=web-browser\nMimeType=" + mime + "\n" + extra;
    }

    // Runs once, before the first GioBrowsers of the suite is built, so GIO finds the whole set at
    // its first look.
    static void SetUpTestSuite() {
        const QString user = qEnvironmentVariable("XDG_DATA_HOME") + "/applications/";
        const QString system =
            qEnvironmentVariable("XDG_DATA_DIRS").split(':').front() + "/applications/";
        const QByteArray recorder = (root() + "/record").toUtf8();
        // Each notes its arguments, and the activation token it was started with.
        write(root() + "/record",
              "#!/bin/sh\necho \"$@${XDG_ACTIVATION_TOKEN:+ token=$XDG_ACTIVATION_TOKEN}"
              "${DESKTOP_STARTUP_ID:+ startup=$DESKTOP_STARTUP_ID}\" >> '" +
                  log().toUtf8() + "'\n",
              true);
        write(user + "alpha-browser.desktop",
              desktopEntry("Alpha.app Browser", recorder + " alpha"));
        // The same desktop id as in the user's folder. The user's folder takes precedence, so this
        // copy must neither be listed nor started; its "old" in the log would give it away.
        write(system + "alpha-browser.desktop", desktopEntry("Alpha Old", recorder + " old"));
        write(user + "beta-browser.desktop", desktopEntry("Beta", recorder + " beta"));
        // Started through D-Bus activation, by a name no service on the bus answers to:
        // its launch always fails.
        write(user + QString::fromUtf8(stuck) + ".desktop",
              desktopEntry("Stuck", recorder + " stuck", "x-scheme-handler/https;",
                           "DBusActivatable=true\n"));
        // Handles plain text and not https, so it must stay out of the list of browsers.
        write(user + "editor.desktop", desktopEntry("Editor", recorder + " editor", "text/plain;"));
        // What update-desktop-database leaves in each folder, and GIO reads.
        write(user + "mimeinfo.cache", "[MIME Cache]\nx-scheme-handler/https=alpha-browser.desktop;"
                                       "beta-browser.desktop;" +
                                           stuck +
                                           ".desktop;\n"
                                           "text/plain=editor.desktop;\n");
        write(system + "mimeinfo.cache",
              "[MIME Cache]\nx-scheme-handler/https=alpha-browser.desktop;\n");
        // Makes beta the default, although alpha comes first in the cache. A list that merely kept
        // the cache's order would fail.
        write(qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/https=beta-browser.desktop\n");
    }

    // Tests compare the whole log, so lines of an earlier test must be gone.
    void SetUp() override { QFile::remove(log()); }

    // Gives one string per launch. A log that does not exist yet means nothing was opened, which
    // lets waitFor poll from before the first launch.
    static QStringList opened() {
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    GioBrowsers browsers;
};

TEST_F(BrowsersTest, ListsTheDefaultFirstAndEachBrowserOnce) {
    const auto list = browsers.list();
    ASSERT_EQ(list.size(), 3U);
    EXPECT_EQ(list[0].id, "beta-browser.desktop");
    EXPECT_EQ(list[0].name, "Beta");
    EXPECT_EQ(list[0].location,
              (qEnvironmentVariable("XDG_DATA_HOME") + "/applications/beta-browser.desktop")
                  .toStdString());
    EXPECT_EQ(list[0].icon, "web-browser");
    // Compared as a set, because only the default's place in the list is fixed.
    std::set<std::string> others{list[1].id, list[2].id};
    EXPECT_EQ(others,
              (std::set<std::string>{"alpha-browser.desktop", "org.example.Stuck.desktop"}));
    for (const auto& entry : list) {
        if (entry.id == "alpha-browser.desktop") {
            EXPECT_EQ(entry.name, "Alpha Browser"); // the user's copy, ".app" taken out
        }
    }
    EXPECT_TRUE(browsers.installed("alpha-browser.desktop"));
    EXPECT_FALSE(browsers.installed("gone-browser.desktop"));
}

TEST_F(BrowsersTest, OpensInTheChosenBrowser) {
    browsers.open("https://box.lan:8490/agents/web1/", "alpha-browser.desktop");
    ASSERT_TRUE(waitFor([] { return !opened().isEmpty(); }));
    EXPECT_EQ(opened(), QStringList{"alpha https://box.lan:8490/agents/web1/"});
}

TEST_F(BrowsersTest, OpensInTheDefaultBrowserWithoutAChoiceOrWhenTheChoiceIsGone) {
    browsers.open("https://box.lan:8490", std::nullopt);
    // The launches are separate processes that could write in either order. Waiting for the first
    // line before the second launch keeps the log's order certain.
    ASSERT_TRUE(waitFor([] { return opened().size() == 1; }));
    browsers.open("https://box.lan:8490/x/", "gone-browser.desktop");
    ASSERT_TRUE(waitFor([] { return opened().size() == 2; }));
    EXPECT_EQ(opened(), (QStringList{"beta https://box.lan:8490", "beta https://box.lan:8490/x/"}));
}

// A page opened from a notification's click comes to the front: the browser starts
// with the click's activation token, under the names Wayland and X11 read.
TEST_F(BrowsersTest, PassesTheActivationTokenToTheBrowser) {
    browsers.open("https://box.lan:8490/agents/web1/", "alpha-browser.desktop", "tok-1");
    ASSERT_TRUE(waitFor([] { return opened().size() == 1; }));
    browsers.open("https://box.lan:8490", std::nullopt, "tok-2");
    ASSERT_TRUE(waitFor([] { return opened().size() == 2; }));
    // This one fails to start, so beta opens the page instead and must receive the same token,
    // tok-3.
    browsers.open("https://box.lan:8490/agents/db1/", "org.example.Stuck.desktop", "tok-3");
    ASSERT_TRUE(waitFor([] { return opened().size() == 3; }));
    // The script adds a suffix just for a variable that is set and not empty. With a token both
    // suffixes appear, and in the tests without one the line ends after the address.
    EXPECT_EQ(opened(),
              (QStringList{"alpha https://box.lan:8490/agents/web1/ token=tok-1 startup=tok-1",
                           "beta https://box.lan:8490 token=tok-2 startup=tok-2",
                           "beta https://box.lan:8490/agents/db1/ token=tok-3 startup=tok-3"}));
}

TEST_F(BrowsersTest, FallsBackToTheDefaultWhenTheChosenOneWillNotStart) {
    browsers.open("https://box.lan:8490/agents/db1/", "org.example.Stuck.desktop");
    ASSERT_TRUE(waitFor([] { return !opened().isEmpty(); }));
    // Leaves time for a second launch to show up: the fallback must open the page once, not twice.
    settle(200);
    EXPECT_EQ(opened(), QStringList{"beta https://box.lan:8490/agents/db1/"});
}

// The menu asks at every opening: GIO is read once, and again only when it says the
// installed applications changed.
TEST_F(BrowsersTest, TheListIsReadOnceAndAgainWhenABrowserIsInstalled) {
    for (int opening = 0; opening < 5; ++opening) {
        EXPECT_EQ(browsers.list().size(), 3U);
    }
    // Five listings, one read.
    EXPECT_EQ(browsers.reads(), 1);
    // Installed as a package installs it: the desktop file, and the folder's cache.
    const QString user = qEnvironmentVariable("XDG_DATA_HOME") + "/applications/";
    // The cache is kept as it was, so that the end of the test can put it back.
    QFile cache(user + "mimeinfo.cache");
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    const QByteArray before = cache.readAll();
    cache.close();
    write(user + "gamma-browser.desktop", desktopEntry("Gamma", "/bin/true gamma"));
    // The new browser goes into the cache right after beta. Without this line GIO would not know
    // that it handles https.
    write(user + "mimeinfo.cache",
          QByteArray(before).replace("beta-browser.desktop;",
                                     "beta-browser.desktop;gamma-browser.desktop;"));
    EXPECT_TRUE(waitFor([&] { return browsers.list().size() == 4U; }, 10000));
    // Two files were written and the list was polled many times, yet that makes one further read.
    EXPECT_EQ(browsers.reads(), 2);
    ASSERT_TRUE(QFile::remove(user + "gamma-browser.desktop"));
    // Restores the shared folders to three browsers, which the other tests count on.
    write(user + "mimeinfo.cache", before);
    EXPECT_TRUE(waitFor([&] { return browsers.list().size() == 3U; }, 10000));
}

TEST(BrowserNames, LoseEveryAppSuffix) {
    EXPECT_EQ(GioBrowsers::withoutAppSuffix("Firefox.app"), "Firefox");
    EXPECT_EQ(GioBrowsers::withoutAppSuffix("Firefox"), "Firefox");
    // Each ".app" goes, also a repeated one or one in mid-name, while ".App" stays because case
    // matters: "A.app.app B.App" loses two and becomes "A B.App".
    EXPECT_EQ(GioBrowsers::withoutAppSuffix("A.app.app B.App"), "A B.App");
}

} // namespace
} // namespace morrowlamp
