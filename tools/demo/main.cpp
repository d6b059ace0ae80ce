// morrowlamp-demo [--seconds N] [--out DIR] [--hubs N]
//
// The application's whole story on a virtual desktop: a development hub plays its
// scenario (with --hubs 2 or 3, that many side by side, "home", "work" and "lab"); the application
// puts its eye on a real panel, pairs by having the code typed into its pairing window with the
// keyboard, watches, and posts notifications to a notification service of the demo's own.
// Screenshots of the pairing window, the eye on the panel, the menu the panel opens and the
// notifications received land in DIR with a short report. Run it under tests/run-with-panel, as
// scripts/run does.
#include "tests/desktops/x_screen.h"
#include "tests/support/first_hub.h"
#include "tests/support/live_rig.h"
#include "tests/support/wait_for.h"
#include "ui/eye_renderer.h"
#include "ui/panel_status_view.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using namespace morrowlamp;
using testing::screenshot;
using testing::watchOf;
using testing::xdotool;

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

// The smallest rectangle of `area` holding pixels unlike the colour at its corner.
QRect content(const QImage& image, const QRect& area) {
    const QRgb background = image.pixel(area.bottomRight());
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != background) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// A picture that loads and shows something: more than one colour.
bool isPicture(const QString& path) {
    const QImage image(path);
    if (image.isNull() || image.width() < 16 || image.height() < 16) {
        return false;
    }
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) {
                return true;
            }
        }
    }
    return false;
}

// The status view of the panel, noting what it was last asked to show.
class Noting : public StatusView {
public:
    explicit Noting(StatusView& view) : view_(view) {}
    void show(const IconLook& look) override {
        last = look;
        view_.show(look);
    }
    void setMenuSource(std::function<std::vector<MenuEntry>()> source) override {
        view_.setMenuSource(std::move(source));
    }
    std::string takeActivationToken() override { return view_.takeActivationToken(); }
    void present(const std::string& activationToken) override { view_.present(activationToken); }
    void onPanel(const std::function<void(bool shown)>& heard) override { view_.onPanel(heard); }
    IconLook last;

private:
    StatusView& view_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int seconds = 60;
    int hubs = 1;
    QString out = QDir::currentPath() + "/morrowlamp-demo";
    for (int i = 1; i < argc; ++i) {
        const QString arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = QString(argv[++i]).toInt();
        } else if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg == "--hubs" && i + 1 < argc) {
            hubs = QString(argv[++i]).toInt();
        } else {
            std::fprintf(stderr, "usage: morrowlamp-demo [--seconds N] [--out DIR] [--hubs N]\n");
            return 2;
        }
    }
    if (hubs < 1 || hubs > 3) {
        std::fprintf(stderr, "morrowlamp-demo: --hubs takes 1, 2 or 3\n");
        return 2;
    }
    QDir().mkpath(out);

    // With several hubs, the further ones share the first one's certificates, as hubs
    // signed by one private authority do: the transport trusts that authority.
    testing::LiveRig rig(hubs > 1 ? QStringList{"--name", "home"} : QStringList{});
    std::vector<std::unique_ptr<testing::DevhubProcess>> further;
    for (const char* name : {"work", "lab"}) {
        if (static_cast<int>(further.size()) + 1 < hubs) {
            further.push_back(std::make_unique<testing::DevhubProcess>(
                QStringList{"--name", name, "--state", rig.hub.state()}));
        }
    }
    std::vector<testing::DevhubProcess*> all{&rig.hub};
    for (const auto& hub : further) {
        all.push_back(hub.get());
    }
    // Xfce's panel shows no label beside the icon: the count goes in a badge.
    PanelStatusView panel(QDBusConnection::sessionBus(), false);
    Noting status(panel);
    rig.statusView = &status;
    rig.settings.setString("hub", rig.hub.base()); // the pairing window opens prefilled
    auto services = rig.services();
    services.formatTime = [](Clock::TimePoint when) {
        const auto since =
            std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
        return QDateTime::fromSecsSinceEpoch(since).time().toString("HH:mm:ss").toStdString();
    };
    AppDelegate app(std::move(services));
    panel.start();
    app.launch();
    std::printf("development hub: %s, pairing code %s\n", rig.hub.base().c_str(),
                rig.hub.code().c_str());
    if (!testing::waitFor([&] { return panel.item().hosted(); }, 10000)) {
        std::fprintf(stderr, "morrowlamp-demo: no panel shows the status item\n");
        return 1;
    }

    // The window opens once the secret store has said it holds no token for the hub.
    PairDialog* window = nullptr;
    if (!testing::waitFor(
            [&] {
                window = rig.dialogs.pairWindow();
                return window != nullptr && window->isVisible();
            },
            15000)) {
        std::fprintf(stderr, "morrowlamp-demo: no pairing window within 15 s of the start\n");
        return 1;
    }
    testing::settle(500);
    // Typed as a user would: a click into the code field, the code, then Return.
    const QPoint field = window->codeField()->mapToGlobal(window->codeField()->rect().center());
    xdotool({"mousemove", QString::number(field.x()), QString::number(field.y()), "click", "1"});
    testing::settle(300);
    xdotool({"type", "--delay", "60", QString::fromStdString(rig.hub.code())});
    testing::waitFor([&] { return window->pairButton()->isEnabled(); }, 5000);
    window->grab().save(out + "/pairing-window.png");
    xdotool({"key", "Return"});
    if (!testing::waitFor([&] { return watchOf(app).fleet() != nullptr; }, 30000)) {
        std::fprintf(stderr, "morrowlamp-demo: the first read did not come (typed code: \"%s\")\n",
                     qPrintable(window->codeField()->text()));
        return 1;
    }
    if (!testing::waitFor([&] { return !rig.server.received().empty(); }, 10000)) {
        std::fprintf(stderr, "morrowlamp-demo: paired, but no \"Paired with\" notification came\n");
        return 1;
    }
    // The further hubs, through "Pair with another hub…": the address and the code typed.
    for (const auto& hub : further) {
        app.pairing().show();
        PairDialog* another = rig.dialogs.pairWindow();
        if (another == nullptr || !testing::waitFor([&] { return another->isVisible(); }, 5000)) {
            std::fprintf(stderr, "morrowlamp-demo: \"Pair with another hub…\" opened no window\n");
            return 1;
        }
        testing::settle(300);
        const auto typeInto = [](QLineEdit* edit, const std::string& what) {
            const QPoint at = edit->mapToGlobal(edit->rect().center());
            xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
            testing::settle(200);
            xdotool({"type", "--delay", "30", QString::fromStdString(what)});
        };
        typeInto(another->addressField(), hub->base());
        typeInto(another->codeField(), hub->code());
        testing::waitFor([&] { return another->pairButton()->isEnabled(); }, 5000);
        xdotool({"key", "Return"});
        if (!testing::waitFor(
                [&] {
                    const auto* paired = app.hubAt(hub->base());
                    return paired != nullptr && paired->watch().fleet() != nullptr;
                },
                30000)) {
            std::fprintf(stderr, "morrowlamp-demo: the hub at %s was not paired\n",
                         hub->base().c_str());
            return 1;
        }
    }
    std::printf("paired with %d hub%s; the scenario plays for %d seconds\n", hubs,
                hubs == 1 ? "" : "s", seconds);
    std::fflush(stdout);

    // The demo steps the hubs itself, in turn, so that it knows when each change happened.
    QStringList report;
    std::vector<double> delays;
    QElapsedTimer total;
    total.start();
    for (std::size_t turn = 0; total.elapsed() < seconds * 1000LL; ++turn) {
        const std::size_t before = rig.server.received().size();
        QElapsedTimer clock;
        clock.start();
        all[turn % all.size()]->control("step");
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

    // The eye on the panel, enlarged so that it reads in a README.
    testing::settle(500);
    const QImage before = screenshot();
    const QRect strip(0, 0, before.width(), 32); // the panel, without its border
    const QRect eye = content(before, strip).adjusted(-4, -4, 4, 4) & strip;
    before.copy(eye)
        .scaled(eye.size() * 4, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .save(out + "/tray-icon.png");

    // The menu, as the panel opens it on a click; the panel takes clicks once it
    // holds the menu's layout, so the click is repeated until the menu shows.
    const QRect below(0, strip.bottom() + 1, before.width(), before.height() - strip.height());
    QElapsedTimer sinceClick;
    QImage opened;
    const bool menuShown = testing::waitFor(
        [&] {
            if (!sinceClick.isValid() || sinceClick.hasExpired(1500)) {
                xdotool({"mousemove", QString::number(eye.center().x()),
                         QString::number(eye.center().y()), "click", "1"});
                sinceClick.start();
            }
            testing::settle(200);
            opened = screenshot();
            return content(opened, below).isValid();
        },
        15000);
    if (menuShown) {
        testing::settle(300);
        opened = screenshot();
        opened.copy(content(opened, below) | eye).save(out + "/menu.png");
        xdotool({"key", "Escape"});
    }
    notificationCards(rig.server.received()).save(out + "/notifications.png");
    // The status window, as a launch of the running program brings it up.
    panel.present({});
    testing::settle(500);
    if (panel.window() != nullptr) {
        panel.window()->grab().save(out + "/status-window.png");
        panel.window()->close();
    }

    const IconLook look = status.last;
    QFile file(out + "/report.txt");
    file.open(QIODevice::WriteOnly | QIODevice::Text);
    QTextStream text(&file);
    text << "Morrowlamp demonstration, " << QDateTime::currentDateTime().toString(Qt::ISODate)
         << "\n";
    for (const auto& hub : app.hubs()) {
        text << "Hub: " << QString::fromStdString(hub->pairing().hub().value_or("")) << " ("
             << QString::fromStdString(hub->name()) << ")\n";
    }
    text << "Panel: Xfce's, hosting the eye as a StatusNotifierItem\n";
    text << "Icon at the end: pupil "
         << QStringList{"green", "grey", "yellow", "red"}[static_cast<int>(look.pupil)]
         << ", count \"" << QString::fromStdString(look.title) << "\"\n";
    text << "Notifications received: " << rig.server.received().size() << "\n";
    for (const auto& line : report) {
        text << "  " << line << "\n";
    }
    text << "Menu" << (menuShown ? "" : " (the panel did not open it)") << ":\n";
    for (const auto& entry : app.status().menu()) {
        text << "  " << (entry.separator ? QString("----") : QString::fromStdString(entry.title))
             << "\n";
    }
    file.close();

    // What a person would look for in the folder: every picture real, the pairing and
    // the changes notified.
    QStringList missing;
    for (const char* name : {"pairing-window.png", "tray-icon.png", "menu.png", "notifications.png",
                             "status-window.png"}) {
        if (!isPicture(out + "/" + name)) {
            missing << QString("%1 is not a picture of anything").arg(name);
        }
    }
    if (!menuShown) {
        missing << "the panel did not open the menu";
    }
    if (delays.empty()) {
        missing << "no change of the fleet was notified";
    }
    if (hubs > 1) {
        // Each hub in the menu, and a change of each notified under its name.
        const auto menu = app.status().menu();
        for (const auto& hub : app.hubs()) {
            const std::string name = hub->name();
            const bool inMenu = std::any_of(menu.begin(), menu.end(), [&](const MenuEntry& e) {
                return e.title.rfind(name + " · ", 0) == 0;
            });
            const auto& received = rig.server.received();
            const bool notified =
                std::any_of(received.begin(), received.end(), [&](const auto& one) {
                    return one.summary.startsWith(QString::fromStdString(name + " · "));
                });
            if (!inMenu) {
                missing << QString("the menu has no section for %1").arg(name.c_str());
            }
            if (!notified) {
                missing << QString("no change of %1 was notified under its name").arg(name.c_str());
            }
        }
    }
    for (const auto& problem : missing) {
        std::fprintf(stderr, "morrowlamp-demo: %s\n", qPrintable(problem));
    }
    std::printf("screenshots and report.txt in %s\n", qPrintable(out));
    return missing.isEmpty() ? 0 : 1;
}
