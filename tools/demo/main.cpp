// morrowlamp-demo [--seconds N] [--out DIR]
//
// The application's whole story without a display: a development hub plays its
// scenario, the application pairs by having the code typed into its pairing window,
// watches, and posts notifications to a notification service of the demo's own.
// Screenshots of the pairing window, the tray icon, the open menu and the received
// notifications land in DIR with a short report. Run it inside a private session
// (tests/run-in-session), as scripts/run does.
#include "app/eye_renderer.h"
#include "app/tray_view.h"
#include "tests/desktop/wait_for.h"
#include "tests/e2e/live_rig.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>
#include <cstdio>

namespace {

using namespace morrowlamp;

// Shows the notifications received as cards, one under the other.
QImage notificationCards(const std::vector<testing::NotificationServer::Received>& received) {
    QWidget panel;
    panel.setFixedWidth(420);
    auto* layout = new QVBoxLayout(&panel);
    const std::size_t first = received.size() > 8 ? received.size() - 8 : 0;
    for (std::size_t i = first; i < received.size(); ++i) {
        auto* card = new QLabel(&panel);
        card->setTextFormat(Qt::PlainText);
        card->setWordWrap(true);
        card->setText(received[i].summary + "\n" + received[i].body);
        card->setStyleSheet("background:#2b2b2b;color:#f0f0f0;border-radius:8px;padding:10px;");
        layout->addWidget(card);
    }
    panel.adjustSize();
    return panel.grab().toImage();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QApplication application(argc, argv);
    int seconds = 60;
    QString out = QDir::currentPath() + "/morrowlamp-demo";
    for (int i = 1; i < argc; ++i) {
        const QString arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = QString(argv[++i]).toInt();
        } else if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else {
            std::fprintf(stderr, "usage: morrowlamp-demo [--seconds N] [--out DIR]\n");
            return 2;
        }
    }
    QDir().mkpath(out);

    testing::LiveRig rig;
    testing::FakeStatus& status = rig.status;
    rig.settings.setString("hub", rig.hub.base()); // the pairing window opens prefilled
    auto services = rig.services();
    services.formatTime = [](Clock::TimePoint when) {
        const auto since =
            std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
        return QDateTime::fromSecsSinceEpoch(since).time().toString("HH:mm:ss").toStdString();
    };
    AppDelegate app(std::move(services));
    app.launch();
    std::printf("development hub: %s, pairing code %s\n", rig.hub.base().c_str(),
                rig.hub.code().c_str());

    PairDialog* window = rig.dialogs.pairWindow();
    if (window == nullptr) {
        std::fprintf(stderr, "morrowlamp-demo: no pairing window\n");
        return 1;
    }
    window->codeField()->setText(QString::fromStdString(rig.hub.code()));
    testing::settle(100);
    window->grab().save(out + "/pairing-window.png");
    window->pairButton()->click();
    if (!testing::waitFor([&] { return app.fleet() != nullptr; }, 30000)) {
        std::fprintf(stderr, "morrowlamp-demo: the first read did not come\n");
        return 1;
    }
    testing::waitFor([&] { return !rig.server.received().empty(); }); // "Paired with …"
    std::printf("paired; the scenario plays for %d seconds\n", seconds);
    std::fflush(stdout);

    // The demo steps the hub itself, so that it knows when each change happened.
    QStringList report;
    std::vector<double> delays;
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < seconds * 1000LL) {
        const std::size_t before = rig.server.received().size();
        QElapsedTimer clock;
        clock.start();
        rig.hub.control("step");
        const bool notified =
            testing::waitFor([&] { return rig.server.received().size() > before; }, 5000);
        if (notified) {
            delays.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            report << QString("change %1: \"%2\" after %3 ms")
                          .arg(delays.size())
                          .arg(rig.server.received()[before].summary)
                          .arg(delays.back(), 0, 'f', 1);
        }
        testing::settle(notified ? 4000 : 0);
    }

    const IconLook look = status.shown.empty() ? IconLook{} : status.shown.back();
    TrayView::badgeIcon(look, Qt::black, 96).save(out + "/tray-icon.png");
    QMenu menu;
    TrayView::fill(menu, app.menu());
    menu.popup(QPoint(0, 0));
    testing::settle(100);
    menu.grab().save(out + "/menu.png");
    notificationCards(rig.server.received()).save(out + "/notifications.png");

    QFile file(out + "/report.txt");
    file.open(QIODevice::WriteOnly | QIODevice::Text);
    QTextStream text(&file);
    text << "Morrowlamp demonstration, " << QDateTime::currentDateTime().toString(Qt::ISODate)
         << "\n";
    text << "Hub: " << QString::fromStdString(rig.hub.base()) << " ("
         << QString::fromStdString(app.fleet()->hub.name) << ")\n";
    text << "Icon at the end: pupil "
         << QStringList{"green", "grey", "yellow", "red"}[static_cast<int>(look.pupil)]
         << ", count \"" << QString::fromStdString(look.title) << "\"\n";
    text << "Notifications received: " << rig.server.received().size() << "\n";
    for (const auto& line : report) {
        text << "  " << line << "\n";
    }
    text << "Menu:\n";
    for (const auto& entry : app.menu()) {
        text << "  " << (entry.separator ? QString("----") : QString::fromStdString(entry.title))
             << "\n";
    }
    file.close();
    std::printf("screenshots and report.txt in %s\n", qPrintable(out));
    return 0;
}
