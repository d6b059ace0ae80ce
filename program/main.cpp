// Morrowlamp: watches a fleet of servers from the desktop panel.
#include "core/build_config.h"
#include "core/text/l10n.h"
#include "core/updates/updates.h"
#include "logic/app_delegate.h"
#include "logic/setting_keys.h"
#include "platform/appearance_portal.h"
#include "platform/computer_name.h"
#include "platform/desktop_wake.h"
#include "platform/display_check.h"
#include "platform/freedesktop_notifier.h"
#include "platform/gio_browsers.h"
#include "platform/json_settings_store.h"
#include "platform/local_time.h"
#include "platform/pin_file.h"
#include "platform/qt_timers.h"
#include "platform/qt_transport.h"
#include "platform/secret_service_keychain.h"
#include "platform/single_instance.h"
#include "platform/termination_signals.h"
#include "platform/thread_pool_background.h"
#include "platform/xdg_autostart.h"
#include "ui/panel_status_view.h"
#include "ui/qt_dialogs.h"
#include "ui/window_scheme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QLocale>
#include <QPalette>
#include <cstdio>
#include <cstdlib>

namespace {

// The user's languages: the locale variables first, as gettext reads them, then Qt's.
std::vector<std::string> preferredLanguages() {
    auto out = morrowlamp::L10n::fromEnvironment(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                                 std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    if (out.empty()) {
        for (const auto& language : QLocale::system().uiLanguages()) {
            out.push_back(language.toStdString());
        }
    }
    return out;
}

// What the command line asks for. --help, --version and mistakes are answered here,
// before anything starts: no display, bus or hub is needed for them.
struct Invocation {
    std::optional<std::string> hub;
    // Where the update manifest comes from: the product site, unless
    // MORROWLAMP_UPDATE_SITE names another (tests point it at a server of their own).
    morrowlamp::Updates::Site site = morrowlamp::Updates::Site::fromBuild();
};

std::optional<Invocation> parseCommandLine(int argc, char** argv, int& status) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Watches a fleet of servers through its hub, from the desktop's panel.");
    const QCommandLineOption hub("hub",
                                 "The hub to pair with, when it is not paired yet: the pairing "
                                 "window opens with its address filled in, and pairing adds it "
                                 "to the hubs already paired.",
                                 "URL");
    const QCommandLineOption help({"h", "help"}, "Shows this help and exits.");
    const QCommandLineOption version({"v", "version"}, "Shows the version and exits.");
    parser.addOptions({hub, help, version});
    status = 0;
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "morrowlamp: %s\nTry 'morrowlamp --help'.\n",
                     qPrintable(parser.errorText()));
        status = 2;
        return std::nullopt;
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText().replace("<executable_name>", "morrowlamp")),
                   stdout);
        return std::nullopt;
    }
    if (parser.isSet(version)) {
        std::printf("morrowlamp %s\n", morrowlamp::build::version);
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "morrowlamp: unexpected argument %s\nTry 'morrowlamp --help'.\n",
                     qPrintable(parser.positionalArguments().front()));
        status = 2;
        return std::nullopt;
    }
    Invocation out;
    if (parser.isSet(hub)) {
        out.hub = morrowlamp::HubClient::normalize(parser.value(hub).toStdString());
        if (!out.hub) {
            std::fprintf(stderr, "morrowlamp: --hub needs a hub's address, such as "
                                 "https://hub.example.lan:8490\n");
            status = 2;
            return std::nullopt;
        }
    }
    if (const char* site = std::getenv("MORROWLAMP_UPDATE_SITE"); site && *site) {
        const auto parsed = morrowlamp::Updates::Site::parse(site);
        if (!parsed) {
            std::fprintf(stderr, "morrowlamp: MORROWLAMP_UPDATE_SITE needs a host, or a host and a "
                                 "port, such as localhost:8490\n");
            status = 2;
            return std::nullopt;
        }
        out.site = *parsed;
    }
    return out;
}

// The program proper, from claiming the application's name to the end of its event
// loop: everything it made is gone when this returns.
int watch(const Invocation& invocation, const QVariantMap& tokens) {
    using namespace morrowlamp;
    const std::optional<std::string> offered = invocation.hub;
    // A second start (autostart and the application menu, a double click) hands over
    // to the first: it opens the pairing window when not paired, and takes a --hub.
    SingleInstance instance(QDBusConnection::sessionBus(), build::applicationId);
    if (!instance.claim()) {
        if (instance.handOver(offered ? QString::fromStdString(*offered) : QString(), tokens)) {
            return 0;
        }
        std::fprintf(stderr,
                     "morrowlamp: another start of the program holds %s on the session "
                     "bus, but does not answer\n",
                     build::applicationId);
        return 1;
    }

    const auto languages = preferredLanguages();
    JsonSettingsStore settings(JsonSettingsStore::defaultPath(), SettingKeys::all(),
                               SettingKeys::sets());
    SecretServiceKeychain keychain;
    PinFile pins(PinFile::defaultPath());

    FreedesktopNotifier notifier(QDBusConnection::sessionBus());
    XdgAutostart login = XdgAutostart::forThisProgram();
    GioBrowsers browsers;
    PanelStatusView status(
        QDBusConnection::sessionBus(),
        StatusNotifierItem::readsLabels(qEnvironmentVariable("XDG_CURRENT_DESKTOP")));
    status.setDesktop(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    status.useTexts(L10n::init(std::nullopt, languages));
    AppearancePortal appearance(QDBusConnection::sessionBus());
    QObject::connect(&appearance, &AppearancePortal::changed, &status,
                     &PanelStatusView::setColorScheme);
    // The windows in the desktop's light or dark preference, where Qt's theme does not
    // follow it.
    const QPalette platformPalette = QApplication::palette();
    const auto followScheme = [platformPalette](AppearancePortal::ColorScheme scheme) {
        QApplication::setPalette(
            WindowScheme::paletteFor(scheme, platformPalette).value_or(platformPalette));
    };
    QObject::connect(&appearance, &AppearancePortal::changed, &status, followScheme);
    followScheme(appearance.colorScheme());
    status.start();
    QtDialogs dialogs(L10n::init(std::nullopt, languages));
    DesktopWake wake(QDBusConnection::systemBus());
    QtTimers timers;
    SystemClock clock;
    ThreadPoolBackground background;

    const auto transport = QtTransport::fromEnvironment(L10n::init(std::nullopt, languages));
    AppDelegate app(AppServices{
        .settings = settings,
        .keychain = keychain,
        .pins = pins,
        .notifier = notifier,
        .loginItem = login,
        .browsers = browsers,
        .status = status,
        .dialogs = dialogs,
        .wake = wake,
        .timers = timers,
        .clock = clock,
        .background = background,
        .transport = transport,
        .site = invocation.site,
        .version = build::version,
        .computerName = ComputerName::get(QDBusConnection::systemBus()).toStdString(),
        .preferredLanguages = languages,
        .formatTime = [](Clock::TimePoint when) { return LocalTime::timeOfDay(when); },
        .formatMinute =
            [&clock](Clock::TimePoint when) { return LocalTime::minute(when, clock.now()); },
        .applicationIdentified = true,
    });
    app.activate(offered, SingleInstance::tokenOf(tokens).toStdString());
    app.launch();
    QObject::connect(&instance, &SingleInstance::activated, &app,
                     [&app](const QString& hub, const QString& token) {
                         app.activate(hub.isEmpty() ? std::nullopt
                                                    : HubClient::normalize(hub.toStdString()),
                                      token.toStdString());
                     });
    const int ended = QApplication::exec();
    // The requests under way end unanswered, and the network threads let go of their
    // connections while the program still stands.
    transport->close();
    return ended;
}

} // namespace

int main(int argc, char** argv) {
    int exitStatus = 0;
    const auto invocation = parseCommandLine(argc, argv, exitStatus);
    if (!invocation) {
        return exitStatus;
    }

    // Qt aborts, with words of its own, when it finds no display: ours say what is
    // missing, in the user's language.
    using morrowlamp::DisplayCheck;
    if (const auto missing = DisplayCheck::missing(DisplayCheck::Environment::current());
        missing != DisplayCheck::Missing::nothing) {
        const auto text = morrowlamp::L10n::init(std::nullopt, preferredLanguages());
        const std::string said =
            missing == DisplayCheck::Missing::display
                ? text.t("Morrowlamp needs a display: neither DISPLAY nor WAYLAND_DISPLAY is "
                         "set. Start it from a desktop session.")
                : text.t("Morrowlamp cannot open windows in this Wayland session: install the "
                         "qt6-wayland package, or start Xwayland.");
        std::fprintf(stderr, "morrowlamp: %s\n", said.c_str());
        return 1;
    }

    // The launcher's tokens for bringing a window of this start to the front: handed to
    // the running program, or used for this one's own window. Taken out of the
    // environment, so that no program started from here inherits them, stale.
    const QVariantMap tokens = morrowlamp::SingleInstance::platformData(
        qEnvironmentVariable("XDG_ACTIVATION_TOKEN"), qEnvironmentVariable("DESKTOP_STARTUP_ID"));
    qunsetenv("XDG_ACTIVATION_TOKEN");

    QApplication application(argc, argv);
    QApplication::setApplicationName("Morrowlamp");
    QApplication::setApplicationVersion(morrowlamp::build::version);
    QApplication::setDesktopFileName(morrowlamp::build::applicationId);
    QApplication::setQuitOnLastWindowClosed(false); // the panel item stays
    morrowlamp::TerminationSignals stop;
    QObject::connect(&stop, &morrowlamp::TerminationSignals::received, &application,
                     &QApplication::quit);

    exitStatus = watch(*invocation, tokens);
    // What the run handed to deleteLater and its loop never reached goes now: above all
    // the network managers, whose threads would otherwise still be in a TLS handshake
    // while exit() runs OpenSSL's clean-up under them, and crash the program as it ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return exitStatus;
}
