// The token, once paired, lives in the secret store and nowhere else: after the
// installed program has watched, notified, opened pages and set itself to start at
// login, nothing it wrote or showed holds the token.
#include "core/build_config.h"
#include "core/hub/hub_client.h"
#include "logic/setting_keys.h"
#include "platform/json_settings_store.h"
#include "platform/qt_transport.h"
#include "platform/secret_service_keychain.h"
#include "tests/e2e/recorder_browser.h"
#include "tests/support/devhub_process.h"
#include "tests/support/notification_server.h"
#include "tests/support/panel_host.h"
#include "tests/support/wait_for.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::waitFor;

// Every process's command line, as the system shows them to anyone.
QByteArray commandLines() {
    QByteArray all;
    for (const auto& entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile file("/proc/" + entry + "/cmdline");
        if (entry.toInt() > 0 && file.open(QIODevice::ReadOnly)) {
            all += file.readAll() + '\n';
        }
    }
    return all;
}

TEST(TokenSearch, TheTokenIsNowhereButInTheSecretStore) {
    testing::DevhubProcess hub;
    testing::NotificationServer server(true);
    testing::PanelHost panel;
    ASSERT_TRUE(panel.open());

    // Paired as the pairing window would leave it: the address in the settings, the
    // token in the secret store.
    HubClient client(hub.base(), std::nullopt, std::make_shared<QtTransport>(hub.authority()));
    std::string token;
    const auto call = client.pair(hub.code(), "Morrowlamp · test", [&](auto answer) {
        if (answer) {
            token = answer->token;
        }
    });
    ASSERT_TRUE(waitFor([&] { return !token.empty(); }, 15000));
    ASSERT_GE(token.size(), 16U);
    ASSERT_TRUE(SecretServiceKeychain().save(hub.base(), token));
    ASSERT_TRUE(JsonSettingsStore(JsonSettingsStore::defaultPath(), SettingKeys::all())
                    .setString("hub", hub.base()));

    // Pages open in a browser that notes what it was given.
    const QString opened = testing::installRecorderBrowser(qEnvironmentVariable("HOME"));
    ASSERT_FALSE(opened.isEmpty());

    QProcess app;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("SSL_CERT_FILE", hub.authority());
    environment.insert("MORROWLAMP_UPDATE_SITE", QString::fromStdString("localhost:" + hub.port()));
    // Every category says all it has: none of it may hold the token either.
    environment.insert("QT_LOGGING_RULES", "morrowlamp.*.debug=true");
    app.setProcessEnvironment(environment);
    app.start(MORROWLAMP_APP, {});
    ASSERT_TRUE(app.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return panel.registrations() == 1; }, 15000));

    // The scenario plays; a notification is clicked; pages open from the menu; the
    // program is set to start at login.
    ASSERT_TRUE(waitFor([&] { return panel.iconsHeard > 0; }, 15000)); // the first read
    ASSERT_TRUE(hub.loopHolds()); // else the change waits for the 30-second read
    hub.control("step");
    ASSERT_TRUE(waitFor([&] { return !server.received().empty(); }, 15000));
    hub.control("step");
    ASSERT_TRUE(waitFor([&] { return server.received().size() >= 2; }, 15000));
    testing::settle(200); // the notification's id comes back after it is shown
    server.click(static_cast<uint>(server.received().size()));
    // Each page, once the browser noted it; what the program said when one never came.
    const auto pagesOpened = [&](qsizetype count) {
        const QByteArray noted = testing::awaitRecorded(opened, 15000, count);
        return noted.count('\n') >= count ? ::testing::AssertionSuccess()
                                          : ::testing::AssertionFailure()
                                                << "the browser noted:\n"
                                                << noted.toStdString() << "the program said:\n"
                                                << app.readAllStandardError().toStdString();
    };
    ASSERT_TRUE(pagesOpened(1)); // the notification's page
    ASSERT_NE(panel.entryStartingWith("Open the hub"), -1);
    panel.click(panel.entryStartingWith("Open the hub"));
    ASSERT_TRUE(pagesOpened(2));
    panel.click(panel.entryStartingWith("Open at login"));
    const QString autostart = qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/" +
                              QString(build::applicationId) + ".desktop";
    ASSERT_TRUE(waitFor([&] { return QFile::exists(autostart); }, 10000));
    const QByteArray running = commandLines();
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(10000));

    const QByteArray secret = QByteArray::fromStdString(token);
    std::vector<std::pair<QString, QByteArray>> written{
        {"standard output", app.readAllStandardOutput()},
        {"standard error", app.readAllStandardError()},
        {"command lines", running + commandLines()},
    };
    for (const auto& received : server.received()) {
        QByteArray record = (received.summary + received.body + received.actions.join(' ') +
                             received.appName + received.appIcon)
                                .toUtf8();
        for (auto hint = received.hints.begin(); hint != received.hints.end(); ++hint) {
            record += hint.key().toUtf8() + hint.value().toString().toUtf8();
        }
        written.emplace_back("notification " + received.summary, record);
    }
    // Every file in the session's home and XDG folders: settings, autostart entry,
    // caches, the browser's log. The secret store keeps its items encrypted.
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        QDirIterator files(qEnvironmentVariable(variable), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly)) {
                written.emplace_back(file.fileName(), file.readAll());
            }
        }
    }
    ASSERT_GT(written.size(), 8U);
    // The libraries that talk to the desktop spoke: the log was worth searching.
    const QByteArray& said = written[1].second;
    for (const char* line : {"morrowlamp.keychain: look-up for", "morrowlamp.sni: ",
                             "morrowlamp.notify: the notification service can do",
                             "morrowlamp.watch: read", "morrowlamp.browsers: a page on"}) {
        EXPECT_TRUE(said.contains(line)) << line << " in:\n" << said.toStdString();
    }
    for (const auto& [where, bytes] : written) {
        EXPECT_FALSE(bytes.contains(secret)) << where.toStdString();
    }
}

} // namespace
} // namespace morrowlamp
