// Several development hubs side by side, each paired through the window as a person
// would, watched by one application with its real settings file, Secret Service,
// notification service and HTTPS transport.
#include "logic/app_delegate.h"
#include "tests/support/live_rig.h"
#include "tests/support/wait_for.h"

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
        app.showPair();
        PairDialog* window = dialogs.pairWindow();
        if (window == nullptr || !window->addressField()->text().isEmpty()) {
            return false; // a further hub's window starts empty
        }
        window->addressField()->setText(QString::fromStdString(other.base()));
        window->codeField()->setText(QString::fromStdString(other.code()));
        window->pairButton()->click();
        return waitFor(
            [&] {
                const auto* paired = app.hubAt(other.base());
                return paired != nullptr && paired->watch().fleet() != nullptr;
            },
            15000);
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

// A hub that goes down shows in the eye and its heading, and the others go on.
TEST_F(SeveralHubs, OneDownWhileAnotherChanges) {
    ASSERT_TRUE(pairThroughTheWindow(app));
    ASSERT_TRUE(pairFurther(work));
    hub.stop();
    app.checkNow();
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
    app.checkNow();                               // a read of lab, held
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
    app.checkHub(work.base());
    ASSERT_TRUE(waitFor([&] { return app.hubAt(work.base())->watch().needsPair(); }, 15000));
    EXPECT_FALSE(app.hubAt(hub.base())->watch().needsPair());
    hub.control("step");
    ASSERT_TRUE(waitFor([&] { return received("home · db1: bad"); }, 15000));

    const MenuEntry* workHeading = heading("work");
    ASSERT_NE(workHeading, nullptr);
    ASSERT_EQ(workHeading->submenu.size(), 3U);
    workHeading->submenu[2].action(); // "Forget this hub"
    EXPECT_FALSE(keychain.load(work.base()));
    EXPECT_TRUE(keychain.load(hub.base()));
    EXPECT_EQ(settings.strings(SettingKeys::hubs), std::vector<std::string>{hub.base()});
    EXPECT_EQ(app.hubs().size(), 1U);
    // One hub again: the one-hub menu, and notifications without the name.
    EXPECT_EQ(status.menu().front().title, "Morrowlamp · home");
    hub.control("step");
    ASSERT_TRUE(waitFor([&] { return received("web1 does not answer"); }, 15000));
}

} // namespace
} // namespace morrowlamp
