// The pairing window as a screen reader and a keyboard meet it: the program runs on
// the host's display with its accessibility open, and the test reads it over AT-SPI, as
// Orca does, and types on the keyboard, as a person does: X's under Xfce, GNOME Shell's
// own under GNOME on Wayland.
#include "core/text/l10n.h"
#include "platform/json_settings_store.h"
#include "tests/desktops/at_spi.h"
#include "tests/desktops/gnome_shell.h"
#include "tests/desktops/x_screen.h"
#include "tests/support/devhub_process.h"
#include "tests/support/started_program.h"
#include "tests/support/wait_for.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <set>

namespace morrowlamp {
namespace {

using testing::AtSpi;
using testing::waitFor;
using testing::xdotool;

QString t(const L10n& text, const char* english) {
    return QString::fromStdString(text.t(english));
}

class ScreenReader : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(JsonSettingsStore::defaultPath()); // never paired
        ASSERT_TRUE(reader.ready()) << "no accessibility bus in the session";
        // On the host's display (X unless the host names Wayland), with the
        // accessibility the session offers.
        if (!wayland()) {
            qputenv("MORROWLAMP_PROGRAM_PLATFORM", "xcb");
        } else {
            ASSERT_TRUE(testing::GnomeShell::toDesktop());
        }
        qunsetenv("NO_AT_BRIDGE");
    }

    void TearDown() override { EXPECT_TRUE(program.stop()); }

    // Starts the program in `language` and gives its pairing window once it shows, with
    // the keyboard's focus.
    AtSpi::Node open(const testing::DevhubProcess& hub, const char* language) {
        qputenv("LANGUAGE", language);
        text = L10n::init(language, {});
        // Under GNOME Shell, started as the shell starts a program, with a token that
        // lets its first window take the focus.
        if (wayland()) {
            qputenv("XDG_ACTIVATION_TOKEN", testing::GnomeShell::launchToken().toUtf8());
        }
        const bool started = program.start(hub);
        qunsetenv("XDG_ACTIVATION_TOKEN");
        if (!started) {
            return {};
        }
        const AtSpi::Node application = reader.application(program.process.processId());
        AtSpi::Node window;
        waitFor([&] { return (window = application.find("dialog")).valid(); }, 15000);
        if (wayland()) {
            // The shell gives the typing to the window it shows.
            return waitFor([] { return testing::GnomeShell::focused() == "Morrowlamp"; }, 15000)
                       ? window
                       : AtSpi::Node();
        }
        QProcess search;
        search.start("xdotool", {"search", "--sync", "--onlyvisible", "--pid",
                                 QString::number(program.process.processId())});
        if (!search.waitForFinished(15000)) {
            return {};
        }
        const QString id = QString::fromLatin1(search.readAllStandardOutput()).split('\n').value(0);
        if (id.isEmpty() || !xdotool({"windowfocus", "--sync", id})) {
            return {};
        }
        return window;
    }

    // GNOME Shell's own Wayland session, the program its client.
    static bool wayland() {
        return qEnvironmentVariable("MORROWLAMP_PROGRAM_PLATFORM") == "wayland";
    }

    // Presses keys as xdotool names them ("Tab", "alt+c"), one after another, on the
    // X keyboard or the shell's.
    static bool press(const QStringList& keys) {
        return wayland() ? testing::GnomeShell::press(keys)
                         : xdotool(QStringList{"key", "--delay", "60"} + keys);
    }
    static bool type(const QString& typed) {
        return wayland() ? testing::GnomeShell::type(typed)
                         : xdotool({"type", "--delay", "30", typed});
    }

    // The access key of the window's `role` named `english`, as the program tells a
    // screen reader and as the keys are pressed: "alt+c".
    QString keyOf(const AtSpi::Node& window, const QString& role, const char* english) const {
        return window.find(role, t(text, english)).keyBindings().value(0).toLower();
    }

    AtSpi reader; // listening before the program starts, as Orca is
    testing::StartedProgram program;
    L10n text = L10n::init("en", {});
};

// In each language: the fields are named by their labels, the buttons have access keys
// of their own and Pair is the default, the terms are a link, the busy bar has a name;
// Tab runs from the address through the code and the link to the buttons, and Alt with
// a field's key takes the typing there.
TEST_F(ScreenReader, ThePairingWindowIsNamedKeyedAndInOrderInEachLanguage) {
    testing::DevhubProcess hub;
    for (const char* language : {"en", "pl", "it"}) {
        SCOPED_TRACE(language);
        const AtSpi::Node window = open(hub, language);
        ASSERT_TRUE(window.valid());
        EXPECT_EQ(window.name(), "Morrowlamp");

        const QString addressName = t(text, "The hub's address");
        const QString codeName = t(text, "Code");
        const AtSpi::Node address = window.find("text", addressName);
        const AtSpi::Node code = window.find("text", codeName);
        ASSERT_TRUE(address.valid());
        ASSERT_TRUE(code.valid());
        const auto labels = code.related("labelled-by");
        ASSERT_EQ(labels.size(), 1U);
        EXPECT_EQ(labels[0].name(), codeName);

        EXPECT_TRUE(window.find("link", t(text, "terms of use and licence")).valid());
        EXPECT_TRUE(window.find("progress bar", t(text, "Pairing…")).valid());

        // The window opens with the typing in the address, and says so; Tab from there.
        // On a busy machine that first word may come after the window shows.
        ASSERT_TRUE(waitFor([&] {
            const auto names = reader.focusedNames();
            return !names.isEmpty() && names.last() == addressName;
        }));
        reader.clearEvents();
        ASSERT_TRUE(press({"Tab", "Tab", "Tab"}));
        ASSERT_TRUE(waitFor([&] { return reader.focusedNames().size() >= 3; }));
        EXPECT_EQ(reader.focusedNames().mid(0, 3),
                  (QStringList{codeName, t(text, "terms of use and licence"), t(text, "Cancel")}));
        ASSERT_TRUE(press({keyOf(window, "text", "The hub's address")}));
        ASSERT_TRUE(waitFor([&] { return reader.focusedNames().size() >= 4; }));
        EXPECT_EQ(reader.focusedNames().value(3), addressName);
        ASSERT_TRUE(press({keyOf(window, "text", "Code")}));
        ASSERT_TRUE(waitFor([&] { return reader.focusedNames().size() >= 5; }));
        EXPECT_EQ(reader.focusedNames().value(4), codeName);

        // With a code typed, Pair can be pressed: it is the default. Each field and
        // button tells its access key, and no two share one.
        ASSERT_TRUE(type("ABCD-EFGH"));
        std::set<QString> bindings;
        const auto keyed = [&](const AtSpi::Node& node) {
            const QStringList keys = node.keyBindings();
            ASSERT_FALSE(keys.isEmpty()) << node.name().toStdString();
            EXPECT_TRUE(bindings.insert(keys.first().toLower()).second)
                << keys.join(' ').toStdString();
        };
        keyed(address);
        keyed(code);
        ASSERT_TRUE(waitFor(
            [&] { return !window.find("push button", t(text, "Pair")).keyBindings().isEmpty(); }));
        for (const char* english : {"Pair", "Cancel", "Copy"}) {
            const AtSpi::Node button = window.find("push button", t(text, english));
            ASSERT_TRUE(button.valid()) << english;
            keyed(button);
            EXPECT_EQ(button.has("is-default"), std::string(english) == "Pair") << english;
        }
        ASSERT_TRUE(program.stop());
    }
}

// A code the hub refuses, slowly: "Pairing…" and then the hub's answer are announced
// as alerts.
TEST_F(ScreenReader, PairingAndARefusalAreAnnounced) {
    testing::DevhubProcess hub;
    const AtSpi::Node window = open(hub, "en");
    ASSERT_TRUE(window.valid());
    ASSERT_TRUE(type(QString::fromStdString(hub.base())));
    ASSERT_TRUE(press({"Tab"}));
    ASSERT_TRUE(type("WRONG-999"));
    hub.control("delay 1500"); // long enough for "Pairing…" to be read out
    reader.clearEvents();
    ASSERT_TRUE(press({"Return"}));
    const auto shownAlert = [](const QString& name) {
        return [name](const AtSpi::Event& event) {
            return event.type == "object:state-changed:showing" && event.detail1 == 1 &&
                   event.role == "alert" && (name.isEmpty() || event.name == name);
        };
    };
    EXPECT_FALSE(reader.awaitEvent(shownAlert("Pairing…")).type.isEmpty());
    const AtSpi::Event refusal = reader.awaitEvent([&](const AtSpi::Event& event) {
        return shownAlert({})(event) && event.name != "Pairing…";
    });
    ASSERT_FALSE(refusal.type.isEmpty()) << reader.said().toStdString();
    EXPECT_TRUE(window.find("alert", refusal.name).has("showing"));
}

// A self-signed hub: the certificate step is announced and the typing moves to the
// fingerprint, read-only text labelled as such, whose copy is what OpenSSL prints.
// Return trusts nothing; the trust button's access key does.
TEST_F(ScreenReader, TheCertificateStepIsAnnouncedAndOnlyTheTrustButtonTrusts) {
    testing::DevhubProcess hub({"--self-signed"});
    const AtSpi::Node window = open(hub, "en");
    ASSERT_TRUE(window.valid());
    ASSERT_TRUE(type(QString::fromStdString(hub.base())));
    ASSERT_TRUE(press({"Tab"}));
    ASSERT_TRUE(type(QString::fromStdString(hub.code())));
    reader.clearEvents();
    ASSERT_TRUE(press({"Return"}));

    const QString heading =
        t(text, "This hub's certificate is not signed by an authority this computer trusts.");
    EXPECT_FALSE(reader
                     .awaitEvent([&](const AtSpi::Event& event) {
                         return event.type == "object:state-changed:showing" &&
                                event.detail1 == 1 && event.role == "alert" &&
                                event.name == heading;
                     })
                     .type.isEmpty());
    const QString fingerprintName = t(text, "SHA-256 fingerprint");
    EXPECT_FALSE(reader
                     .awaitEvent([&](const AtSpi::Event& event) {
                         return event.type == "object:state-changed:focused" &&
                                event.detail1 == 1 && event.name == fingerprintName;
                     })
                     .type.isEmpty());
    const AtSpi::Node fingerprint = window.find("text", fingerprintName);
    ASSERT_TRUE(fingerprint.valid());
    EXPECT_TRUE(fingerprint.has("read-only") || !fingerprint.has("editable"));
    EXPECT_EQ(fingerprint.text(), QString::fromStdString(hub.fingerprint()));
    const auto labels = fingerprint.related("labelled-by");
    ASSERT_EQ(labels.size(), 1U);
    EXPECT_EQ(labels[0].name(), fingerprintName);

    // Return, here and in the code field, sends nothing.
    ASSERT_TRUE(press({"Return", keyOf(window, "text", "Code"), "Return"}));
    testing::settle(1500);
    EXPECT_EQ(hub.requests("/api/v1/apps/pair").first, 0);
    EXPECT_TRUE(window.find("push button", t(text, "Trust and Pair")).has("showing"));

    // Copied, the fingerprint as OpenSSL prints it: as the shell's clipboard holds it
    // for other programs on Wayland; on X, pasted into the code field.
    ASSERT_TRUE(press({keyOf(window, "push button", "Copy")}));
    const QString fingerprintText = QString::fromStdString(hub.fingerprint());
    if (wayland()) {
        QString copied;
        EXPECT_TRUE(waitFor([&] {
            return (copied = testing::GnomeShell::clipboard()) == fingerprintText;
        })) << copied.toStdString();
    } else {
        ASSERT_TRUE(press({keyOf(window, "text", "Code"), "ctrl+a", "ctrl+v"}));
        const AtSpi::Node code = window.find("text", t(text, "Code"));
        EXPECT_TRUE(waitFor([&] { return code.text() == fingerprintText; }))
            << code.text().toStdString();
    }

    // The code again, and the trust button's access key: paired, the window goes.
    ASSERT_TRUE(press({keyOf(window, "text", "Code"), "ctrl+a"}));
    ASSERT_TRUE(type(QString::fromStdString(hub.code())));
    ASSERT_TRUE(press({keyOf(window, "push button", "Trust and Pair")}));
    EXPECT_TRUE(waitFor([&] { return hub.requests("/api/v1/apps/pair").first == 1; }, 15000));
    EXPECT_TRUE(
        waitFor([&] { return !window.find("text", t(text, "Code")).has("showing"); }, 15000));
}

} // namespace
} // namespace morrowlamp
