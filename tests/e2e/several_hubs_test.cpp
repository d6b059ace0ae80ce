// Several development hubs side by side, each paired through the window as a person
// would, watched by one application with its real settings file, Secret Service,
// notification service and HTTPS transport.
#include "core/model/fleet_writer.h"
#include "logic/app_delegate.h"
#include "logic/setting_keys.h"
#include "platform/json_settings_store.h"
#include "tests/support/fleet_builder.h"
#include "tests/support/live_rig.h"
#include "tests/support/wait_for.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::waitFor;

class SeveralHubs : public ::testing::Test, protected testing::LiveRig {
protected:
    // The first hub is "home"; the others share its certificates, which the transport
    // trusts through its authority, as hubs signed by one private authority are.
    SeveralHubs() : LiveRig({"--name", "home"}) {}

    // Pairs a further hub through the window "Pair with another hub…" opens; says
    // whether its first read came.
    bool pairFurther(testing::DevhubProcess& other) {
        app.pairing().show();
        PairDialog* window = dialogs.pairWindow();
        if (window == nullptr || !window->addressField()->text().isEmpty()) {
            return false; // a further hub's window starts empty
        }
        window->addressField()->setText(QString::fromStdString(other.base()));
        window->codeField()->setText(QString::fromStdString(other.code()));
        const int before = other.waits();
        window->pairButton()->click();
        return waitFor(
                   [&] {
                       const auto* paired = app.hubAt(other.base());
                       return paired != nullptr && paired->watch().fleet() != nullptr;
                   },
                   15000) &&
               other.loopHolds(before);
    }

    bool received(const QString& title) const {
        const auto& all = server.received();
        return std::any_of(all.begin(), all.end(),
                           [&](const auto& one) { return one.summary == title; });
    }

    std::vector<std::string> headings() {
        std::vector<std::string> out;
        for (const auto& entry : status.menu()) {
            if (!entry.submenu.empty() && entry.title.find(" · ") != std::string::npos) {
                out.push_back(entry.title.substr(0, entry.title.find(" · ")));
            }
        }
        return out;
    }

    const MenuEntry* heading(const std::string& name) {
        menu = status.menu();
        for (const auto& entry : menu) {
            if (entry.title.rfind(name + " · ", 0) == 0 && !entry.submenu.empty()) {
                return &entry;
            }
        }
        return nullptr;
    }

    // Writes a snapshot for the hub of that name to send (`set`): web1 and db1, each up
    // or not.
    QString snapshot(const std::string& hubName, bool web1, bool db1) {
        const QString path = folder.path() + "/" + QString::fromStdString(hubName) +
                             (web1 ? "-web1" : "") + (db1 ? "-db1" : "") + ".json";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return {};
        }
        const auto agent = [](const char* named, bool up) {
            return up ? testing::reachable(named) : testing::down(named);
        };
        auto sent = testing::draft({agent("web1", web1), agent("db1", db1)});
        sent.hub.name = hubName;
        file.write(QByteArray::fromStdString(FleetWriter::toJson(Fleet::build(std::move(sent)))));
        return path;
    }

    // How many notifications came with the title since `from` of them.
    int count(const QString& title, std::size_t from = 0) const {
        int out = 0;
        for (std::size_t i = from; i < server.received().size(); ++i) {
            out += server.received()[i].summary == title ? 1 : 0;
        }
        return out;
    }

    testing::DevhubProcess work{{"--name", "work", "--state", hub.state()}};
    testing::DevhubProcess lab{{"--name", "lab", "--state", hub.state()}};
    AppDelegate app{services()};
    std::vector<MenuEntry> menu;
};

TEST_F(SeveralHubs, ThreePairedThroughTheWindowAreWatchedInOneEyeAndOneMenu) {
    ASSERT_TRUE(pairThroughTheWindow(app));
    ASSERT_TRUE(pairFurther(work));
    ASSERT_TRUE(pairFurther(lab));
    EXPECT_EQ(settings.strings(SettingKeys::hubs),
              (std::vector<std::string>{hub.base(), work.base(), lab.base()}));
    EXPECT_EQ(settings.string(SettingKeys::hub), hub.base());
    for (const auto* each : {&hub, &work, &lab}) {
        EXPECT_TRUE(keychain.load(each->base())) << each->base();
    }
    EXPECT_EQ(headings(), (std::vector<std::string>{"home", "work", "lab"}));

    // A change on each hub, notified under its name.
    work.control("step"); // db1's disk fills up
    ASSERT_TRUE(waitFor([&] { return received("work · db1: bad"); }, 15000));
    lab.control("step");
    ASSERT_TRUE(waitFor([&] { return received("lab · db1: bad"); }, 15000));
    hub.control("step");
    ASSERT_TRUE(waitFor([&] { return received("home · db1: bad"); }, 15000));
    EXPECT_FALSE(received("db1: bad")); // never without its hub's name
    ASSERT_TRUE(waitFor([&] { return status.shown.back().pupil == Pupil::red; }, 5000));
    EXPECT_NE(status.shown.back().tip.find("work · "), std::string::npos);
}

// Each hub's own "Notify me of" and hold, through the real path: home's "Servers that
// stop answering" off, work's changes held for a minute. Of work's two servers down at
// once, the one back after 20 s is never told of and the one still down is told of once,
// a minute on; home tells of neither. The choices are in the settings file.
TEST_F(SeveralHubs, EachHubsChoicesAndHoldAreItsOwn) {
    ASSERT_TRUE(pairThroughTheWindow(app));
    ASSERT_TRUE(pairFurther(work));
    hub.control("set " + snapshot("home", true, true).toStdString());
    work.control("set " + snapshot("work", true, true).toStdString());
    // Each heading read afresh: heading() builds the menu again.
    const auto titled = [&](const std::string& name) {
        const auto* found = heading(name);
        return found != nullptr ? found->title : std::string();
    };
    ASSERT_TRUE(waitFor(
        [&] {
            return titled("home") == "home · all in order" &&
                   titled("work") == "work · all in order";
        },
        15000));
    const auto choose = [&](const std::string& hubName, const std::string& submenu,
                            const std::string& row) {
        const MenuEntry* section = heading(hubName);
        ASSERT_NE(section, nullptr);
        const auto sub = std::find_if(section->submenu.begin(), section->submenu.end(),
                                      [&](const MenuEntry& e) { return e.title == submenu; });
        ASSERT_NE(sub, section->submenu.end());
        const auto chosen = std::find_if(sub->submenu.begin(), sub->submenu.end(),
                                         [&](const MenuEntry& e) { return e.title == row; });
        ASSERT_NE(chosen, sub->submenu.end());
        chosen->action();
    };
    choose("home", "Notify me of", "Servers that stop answering");
    choose("work", "Notify when a change lasts", "1 minute");

    const auto before = server.received().size();
    hub.control("set " + snapshot("home", false, false).toStdString());
    work.control("set " + snapshot("work", false, false).toStdString());
    ASSERT_TRUE(waitFor([&] { return titled("work") == "work · 2 problems"; }, 15000));
    ASSERT_TRUE(waitFor([&] { return titled("home") == "home · 2 problems"; }, 15000));
    testing::settle(20000);
    EXPECT_EQ(count("work · db1 does not answer", before), 0);
    work.control("set " + snapshot("work", false, true).toStdString());
    ASSERT_TRUE(waitFor([&] { return titled("work") == "work · 1 problem"; }, 15000));
    ASSERT_TRUE(waitFor([&] { return count("work · web1 does not answer", before) == 1; }, 60000));
    testing::settle(3000); // db1 went down with web1: its time would be up too
    EXPECT_EQ(count("work · web1 does not answer", before), 1);
    EXPECT_EQ(count("work · db1 does not answer", before), 0);
    EXPECT_EQ(count("work · db1 answers again", before), 0);
    EXPECT_EQ(count("home · web1 does not answer", before), 0);
    EXPECT_EQ(count("home · db1 does not answer", before), 0);

    const JsonSettingsStore saved(folder.path() + "/settings.json", SettingKeys::all());
    EXPECT_EQ(saved.boolean("notify.down"), false); // the first hub's, as before
    EXPECT_EQ(saved.strings(SettingKeys::hubHold), std::vector<std::string>{work.base() + " 60"});
    const auto works = saved.strings(SettingKeys::hubNotify).value_or(std::vector<std::string>{});
    EXPECT_NE(std::find(works.begin(), works.end(), work.base() + " notify.down on"), works.end());
}

// A server that goes down and back every second and a half, through the real path: its
// first four changes are told, then once that it keeps changing, then nothing more.
TEST_F(SeveralHubs, AFlappingServerIsToldOfOnce) {
    ASSERT_TRUE(pairThroughTheWindow(app));
    const QString up = snapshot("home", true, true);
    const QString dbDown = snapshot("home", true, false);
    hub.control("set " + up.toStdString());
    const auto fine = [&] {
        const auto now = status.menu();
        return std::any_of(now.begin(), now.end(),
                           [](const MenuEntry& e) { return e.title == "2 servers, all in order"; });
    };
    ASSERT_TRUE(waitFor(fine, 15000));
    const auto before = server.received().size();
    for (int flip = 1; flip <= 10; ++flip) {
        hub.control("set " + (flip % 2 == 1 ? dbDown : up).toStdString());
        testing::settle(1500);
    }
    testing::settle(3000);
    EXPECT_EQ(count("db1 does not answer", before), 2);
    EXPECT_EQ(count("db1 answers again", before), 2);
    EXPECT_EQ(count("db1 keeps changing: 5 changes in 10 minutes", before), 1);
    EXPECT_EQ(server.received().size() - before, 5U);
}

// A hub that goes down shows in the eye and its heading, and the others go on.
TEST_F(SeveralHubs, OneDownWhileAnotherChanges) {
    ASSERT_TRUE(pairThroughTheWindow(app));
    ASSERT_TRUE(pairFurther(work));
    hub.stop();
    app.status().checkNow();
    ASSERT_TRUE(
        waitFor([&] { return app.hubAt(hub.base())->watch().trouble().has_value(); }, 20000));
    ASSERT_NE(heading("home"), nullptr);
    EXPECT_EQ(heading("home")->title, "home · does not answer");
    EXPECT_EQ(status.shown.back().pupil, Pupil::grey);
    EXPECT_TRUE(status.shown.back().title.ends_with(" ?")) << status.shown.back().title;

    work.control("step");
    ASSERT_TRUE(waitFor([&] { return received("work · db1: bad"); }, 15000));
    EXPECT_EQ(status.shown.back().pupil, Pupil::grey); // still dark while home is
}

// A hub whose fleet never rests and one that hangs leave a quiet hub's changes notified.
TEST_F(SeveralHubs, AChurningAndAHangingHubLeaveTheQuietOneNotified) {
    ASSERT_TRUE(pairThroughTheWindow(app));
    ASSERT_TRUE(pairFurther(work));
    ASSERT_TRUE(pairFurther(lab));
    work.control("wait-mode churn");
    lab.control("delay 20000");
    app.status().checkNow();                      // a read of lab, held
    for (int change = 1; change <= 2; ++change) { // db1 fills up, web1 stops answering
        SCOPED_TRACE(change);
        const auto before = server.received().size();
        hub.control("step");
        ASSERT_TRUE(waitFor(
            [&] {
                const auto& all = server.received();
                return std::any_of(
                    all.begin() + static_cast<std::ptrdiff_t>(before), all.end(),
                    [](const auto& one) { return one.summary.startsWith("home · "); });
            },
            15000));
    }
    EXPECT_TRUE(app.hubAt(lab.base())->watch().reading() ||
                app.hubAt(lab.base())->watch().trouble());
}

// A revoked token ends one hub's watch alone; forgetting one leaves the other whole.
TEST_F(SeveralHubs, OneRevokedThenForgottenLeavesTheOtherWhole) {
    ASSERT_TRUE(pairThroughTheWindow(app));
    ASSERT_TRUE(pairFurther(work));
    work.control("revoke");
    app.status().checkHub(work.base());
    ASSERT_TRUE(waitFor([&] { return app.hubAt(work.base())->watch().needsPair(); }, 15000));
    EXPECT_FALSE(app.hubAt(hub.base())->watch().needsPair());
    hub.control("step");
    ASSERT_TRUE(waitFor([&] { return received("home · db1: bad"); }, 15000));

    const MenuEntry* workHeading = heading("work");
    ASSERT_NE(workHeading, nullptr);
    ASSERT_EQ(workHeading->submenu.size(), 5U);
    ASSERT_EQ(workHeading->submenu[4].title, "Forget this hub");
    workHeading->submenu[4].action();
    // The keyring removes the token on its own thread: soon, not at once.
    EXPECT_TRUE(waitFor([&] { return !keychain.load(work.base()); }, 5000));
    EXPECT_TRUE(keychain.load(hub.base()));
    EXPECT_EQ(settings.strings(SettingKeys::hubs), std::vector<std::string>{hub.base()});
    EXPECT_EQ(app.hubs().size(), 1U);
    // One hub again: the one-hub menu, and notifications without the name.
    EXPECT_EQ(status.menu().front().title, "Morrowlamp · home");
    hub.control("step");
    ASSERT_TRUE(waitFor([&] { return received("web1 does not answer"); }, 15000));
}

// A hub of a name of megabytes, with a line break, markup and an override, whose dozen
// servers of such names flip every quarter second, beside a good hub: no notification
// and no row of the menu carries what it sent as it came, it is told of a few times a
// minute, and the good hub's change is notified within two seconds meanwhile.
TEST_F(SeveralHubs, AHostileHubBesideAGoodOneFoolsNoViewAndBuriesNothing) {
    ASSERT_TRUE(pairThroughTheWindow(app));
    ASSERT_TRUE(pairFurther(work));
    QStringList files;
    for (const bool bad : {true, false}) {
        std::vector<Fleet::Draft::Agent> agents;
        for (int i = 0; i < 12; ++i) {
            const auto name =
                "s" + std::to_string(i) + "\r\nhome \u200B<i>" + std::string(50'000, 'x');
            agents.push_back(
                bad ? testing::reachable(
                          name, {testing::problem("bad", "full\u2028" + std::string(50'000, 'y'))},
                          "bad")
                    : testing::reachable(name));
        }
        auto sent = testing::draft(std::move(agents));
        sent.hub.name = "evil\nhome \u00B7 all in order <b>\u202E" + std::string(3'000'000, 'n');
        files << folder.path() + (bad ? "/bad.json" : "/fine.json");
        QFile file(files.back());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(FleetWriter::toJson(Fleet::build(sent))));
    }
    const auto before = server.received().size();
    const auto fromWork = [&] {
        int count = 0;
        for (std::size_t i = before; i < server.received().size(); ++i) {
            count += server.received()[i].summary.startsWith("evil") ? 1 : 0;
        }
        return count;
    };
    // Its servers come, then go bad, and that is told, however long the reads take.
    work.control("set " + files[1].toStdString());
    ASSERT_TRUE(waitFor(
        [&] {
            const auto& fleet = app.hubAt(work.base())->watch().fleet();
            return fleet && fleet->agents.size() == 12;
        },
        30000));
    work.control("set " + files[0].toStdString());
    ASSERT_TRUE(waitFor([&] { return fromWork() > 0; }, 30000));
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 stepped = -1;
    qint64 told = -1;
    for (int flip = 1; elapsed.elapsed() < 20000; ++flip) {
        work.control("set " + files[flip % 2].toStdString());
        if (stepped < 0 && elapsed.elapsed() > 8000) {
            hub.control("step"); // home: db1's disk fills up
            stepped = elapsed.elapsed();
        }
        testing::settle(250);
        if (stepped >= 0 && told < 0) {
            for (const auto& one : server.received()) {
                if (one.summary.startsWith("home \u00B7 db1")) {
                    told = elapsed.elapsed() - stepped;
                }
            }
        }
    }
    RecordProperty("good_hub_told_ms", static_cast<int>(told));
    EXPECT_GE(told, 0);
    EXPECT_LT(told, 2000);

    const auto hidden = [](const QString& text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) {
            const auto u = c.unicode();
            return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 ||
                   (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) ||
                   (u >= 0x200B && u <= 0x200F) || u == 0xFEFF;
        });
    };
    for (std::size_t i = before; i < server.received().size(); ++i) {
        const auto& one = server.received()[i];
        EXPECT_FALSE(hidden(one.summary)) << one.summary.left(80).toStdString();
        EXPECT_FALSE(hidden(one.body)) << one.body.left(80).toStdString();
        EXPECT_LT(one.summary.size() + one.body.size(), 1000);
    }
    // Under a minute in all: the budget of a minute, and nothing more.
    EXPECT_LE(fromWork(), static_cast<int>(NotificationBudget::perWindow));
    RecordProperty("hostile_hub_notifications", fromWork());

    std::function<void(const std::vector<MenuEntry>&)> check = [&](const auto& entries) {
        for (const auto& entry : entries) {
            const auto title = QString::fromStdString(entry.title);
            EXPECT_FALSE(hidden(title)) << entry.title.substr(0, 80);
            EXPECT_LT(title.size(), 1000);
            check(entry.submenu);
        }
    };
    check(status.menu());
}

} // namespace
} // namespace morrowlamp
