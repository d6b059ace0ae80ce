// Morrowlamp: watches a fleet of servers from the desktop panel.
#include "app/app_delegate.h"
#include "app/logind_wake.h"
#include "app/panel_status_view.h"
#include "app/qt_dialogs.h"
#include "app/qt_timers.h"
#include "app/thread_pool_background.h"
#include "core/build_config.h"
#include "core/text/l10n.h"
#include "platform/computer_name.h"
#include "platform/freedesktop_notifier.h"
#include "platform/gio_browsers.h"
#include "platform/json_settings_store.h"
#include "platform/qt_transport.h"
#include "platform/secret_service_keychain.h"
#include "platform/setting_keys.h"
#include "platform/termination_signals.h"
#include "platform/xdg_autostart.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>

namespace {

// The user's languages: the locale variables first, as gettext reads them, then Qt's.
std::vector<std::string> preferredLanguages() {
    // A variable that is unset reaches fromEnvironment as a null pointer.
    auto out = morrowlamp::L10n::fromEnvironment(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                                 std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    // Qt's list only stands in when the variables yield no language at all; the two are never
    // merged.
    if (out.empty()) {
        for (const auto& language : QLocale::system().uiLanguages()) {
            out.push_back(language.toStdString());
        }
    }
    return out;
}

// Handed to the application as formatTime. Fractions of a second are dropped, and
// fromSecsSinceEpoch gives local time, so the result is the user's wall clock.
std::string timeOfDay(morrowlamp::Clock::TimePoint when) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    const QTime time = QDateTime::fromSecsSinceEpoch(seconds).time();
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // The long format can carry a time zone field: "HH:mm:ss t" becomes "HH:mm:ss" here, and
    // trimmed() below takes off a space left behind when the field came first.
    format.remove(QRegularExpression(QStringLiteral("\\s*t+")));
    return QLocale::system().toString(time, format.trimmed()).toStdString();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Morrowlamp");
    QApplication::setApplicationVersion(morrowlamp::build::version);
    QApplication::setDesktopFileName(morrowlamp::build::applicationId);
    QApplication::setQuitOnLastWindowClosed(false); // the panel item stays
    // A termination signal ends exec() below through quit, so main returns normally and the
    // destructors of its locals run.
    morrowlamp::TerminationSignals stop;
    QObject::connect(&stop, &morrowlamp::TerminationSignals::received, &application,
                     &QApplication::quit);

    using namespace morrowlamp;
    const auto languages = preferredLanguages();
    JsonSettingsStore settings(JsonSettingsStore::defaultPath());
    SecretServiceKeychain keychain;

    // --hub URL: the hub to pair with, when none is paired yet; the pairing window
    // then opens with its address. An existing pairing is never replaced from here.
    std::optional<std::string> offered;
    // Read from Qt rather than argv, so options that QApplication takes for itself are already
    // gone.
    const QStringList arguments = QApplication::arguments();
    if (const auto at = arguments.indexOf("--hub"); at >= 0) {
        // Only the first --hub counts. One that is the last argument, with no address after it, is
        // treated like an address normalize turns down: both leave offered empty and end the
        // program with status 2.
        offered = at + 1 < arguments.size() ? HubClient::normalize(arguments[at + 1].toStdString())
                                            : std::nullopt;
        if (!offered) {
            std::fprintf(stderr, "morrowlamp: --hub needs a hub's address, such as "
                                 "https://hub.example.lan:8490\n");
            return 2;
        }
    }
    // AppServices keeps references to the stores above and the services below, so they are all
    // declared before app: locals are destroyed in reverse order, and app has to go first.
    FreedesktopNotifier notifier(QDBusConnection::sessionBus());
    XdgAutostart login = XdgAutostart::forThisProgram();
    GioBrowsers browsers;
    // The desktop's name, an empty string when the variable is unset, decides between label and
    // badge.
    PanelStatusView status(
        QDBusConnection::sessionBus(),
        StatusNotifierItem::readsLabels(qEnvironmentVariable("XDG_CURRENT_DESKTOP")));
    status.start();
    QtDialogs dialogs(L10n::init(std::nullopt, languages));
    // logind is on the system bus, unlike the notifier and the panel item, which use the session
    // bus.
    LogindWake wake(QDBusConnection::systemBus());
    QtTimers timers;
    SystemClock clock;
    ThreadPoolBackground background;

    AppDelegate app(AppServices{
        settings, keychain, notifier, login, browsers, status, dialogs, wake, timers, clock,
        background, QtTransport::fromEnvironment(), Updates::Site::fromBuild(), build::version,
        ComputerName::get(QDBusConnection::systemBus()).toStdString(), languages, timeOfDay, true});
    // Without --hub, offered is empty here; an address that was given is handed over before
    // launch.
    app.activate(offered);
    app.launch();
    return QApplication::exec();
}
