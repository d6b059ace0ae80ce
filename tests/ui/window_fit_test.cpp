// The pairing window on a 1280 × 800 screen at large sizes: twice the scale
// (QT_SCALE_FACTOR), and 144 and 192 dpi (MORROWLAMP_FIT_DPI), one run each. Every
// step keeps the window on the screen and its buttons in sight.
#include "logic/pairing_call.h"
#include "tests/support/fakes.h"
#include "ui/pair_dialog.h"
#include "ui/status_window.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::FakeTransport;

// Whether the widget, where it shows, lies wholly on the screen's free area.
::testing::AssertionResult onScreen(const QWidget* widget, const char* what) {
    const QRect available = widget->screen()->availableGeometry();
    const QRect at(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    if (widget->isVisible() && available.contains(at)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << what << (widget->isVisible() ? "" : " is hidden") << " at " << at.x() << "," << at.y()
           << " " << at.width() << "x" << at.height() << ", the screen's free area "
           << available.width() << "x" << available.height();
}

TEST(WindowFit, EveryStepOfThePairingWindowStaysOnTheScreen) {
    auto transport = std::make_shared<FakeTransport>();
    PairDialog window(L10n::init("en", {}),
                      PairRequest{"https://box.lan:8490", "",
                                  PairingCall(L10n::init("en", {}), transport, "Morrowlamp · desk",
                                              {}, [](auto&&...) {})});
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QCoreApplication::processEvents();
    const auto cancel = [&window] {
        for (auto* button : window.findChildren<QPushButton*>()) {
            if (button->text().contains("ancel")) {
                return button;
            }
        }
        return static_cast<QPushButton*>(nullptr);
    };
    ASSERT_NE(cancel(), nullptr);
    EXPECT_TRUE(onScreen(&window, "the window"));
    EXPECT_TRUE(onScreen(window.pairButton(), "Pair"));

    // A long refusal from the hub.
    window.codeField()->setText("ABCD-EFGH");
    window.pairButton()->click();
    transport->calls.back()->complete(
        TransportResponse{403, QString("The hub refuses new apps. ").repeated(12).toStdString()});
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.errorLine()->isVisible());
    EXPECT_TRUE(onScreen(&window, "the window with an error"));
    EXPECT_TRUE(onScreen(window.pairButton(), "Pair under an error"));
    EXPECT_TRUE(onScreen(cancel(), "Cancel under an error"));

    // The certificate step, the tallest.
    std::string digest(32, '\x5a');
    window.pairButton()->click();
    transport->calls.back()->complete(TransportFailure{
        "SSL handshake failed",
        PeerCertificate{"DER", digest, "box.lan", Clock::TimePoint(), Clock::TimePoint(), false}});
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.trustStep()->isVisible());
    EXPECT_TRUE(onScreen(&window, "the window at the certificate step"));
    EXPECT_TRUE(onScreen(window.trustButton(), "Trust and Pair"));
    EXPECT_TRUE(onScreen(cancel(), "Cancel at the certificate step"));
}

// The status window with three hubs' worth of rows: on the screen, its buttons in sight.
TEST(WindowFit, TheStatusWindowStaysOnTheScreen) {
    std::vector<MenuEntry> entries;
    for (int hub = 0; hub < 3; ++hub) {
        MenuEntry heading;
        heading.title = "hub" + std::to_string(hub) + " · 12 problems";
        entries.push_back(heading);
        for (int line = 0; line < 12; ++line) {
            MenuEntry problem;
            problem.title = "server" + std::to_string(line) + ": a problem whose text runs long";
            problem.enabled = true;
            problem.action = [] {};
            problem.image = MenuEntry::Image::redDot;
            problem.description = "bad";
            entries.push_back(problem);
        }
    }
    const L10n text = L10n::init("en", {});
    StatusWindow window(text);
    window.setSource([&entries] { return entries; });
    window.present({});
    QCoreApplication::processEvents();
    EXPECT_TRUE(onScreen(&window, "the window"));
    EXPECT_TRUE(onScreen(window.quitButton(), "Quit"));
    EXPECT_TRUE(onScreen(window.closeButton(), "Close"));
}

} // namespace
} // namespace morrowlamp

// A 1280 × 800 screen, with frames around windows as a window manager draws them, at the
// resolution the run asks for.
int main(int argc, char** argv) {
    QTemporaryDir folder;
    const QString config = folder.path() + "/screen.json";
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        return 1;
    }
    const QByteArray dpi =
        qgetenv("MORROWLAMP_FIT_DPI").isEmpty() ? "96" : qgetenv("MORROWLAMP_FIT_DPI");
    file.write(R"({"windowFrameMargins": true, "screens": [{"name": "screen", "x": 0, "y": 0,
        "width": 1280, "height": 800, "logicalDpi": )" +
               dpi + R"(, "logicalBaseDpi": 96}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
