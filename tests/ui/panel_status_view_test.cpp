#include "core/build_config.h"
#include "core/model/fleet_writer.h"
#include "logic/app_delegate.h"
#include "logic/setting_keys.h"
#include "tests/logic/menu_rows.h"
#include "tests/support/fakes.h"
#include "tests/support/fleet_builder.h"
#include "tests/support/panel_host.h"
#include "tests/support/wait_for.h"
#include "ui/panel_status_view.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QTreeWidget>
#include <QtEndian>
#include <gtest/gtest.h>
#include <set>

namespace morrowlamp {
namespace {

using namespace morrowlamp::testing;

// Serves as the stored hub setting, as the key of its token and as the start of the expected page
// addresses. It has no trailing slash, because the tests append "/agents/web1/" to it.
const std::string hubAddress = "https://box.lan:8490";

// The layout as the rows of tests/logic/menu_rows.h, read back from the protocol.
std::vector<std::string> rows(const DBusMenuLayoutItem& parent) {
    std::vector<std::string> out;
    for (const auto& item : parent.children) {
        const QVariantMap& p = item.properties;
        // A separator still yields one row. The result keeps one string per child in the same
        // order, and idOf relies on that to turn a row's index back into a child's id.
        if (p.value("type").toString() == "separator") {
            out.push_back("-");
            continue;
        }
        // Undoes the doubling of underscores on the protocol side, so "web__1" reads "web_1" again
        // and can be compared with the model's text.
        std::string row = p.value("label").toString().replace("__", "_").toStdString();
        if (p.value("toggle-type").toString() == "checkmark") {
            row += p.value("toggle-state").toInt() == 1 ? " [x]" : " [ ]";
        }
        // An absent "enabled" counts as true, the protocol's default, so only entries that are
        // explicitly disabled get the suffix.
        if (!p.value("enabled", true).toBool()) {
            row += " (off)";
        }
        if (p.contains("shortcut")) {
            // The value arrives still marshalled inside the variant and has to be cast. A shortcut
            // is a list of key combinations, each a list of key names: one combination of Control
            // and q gives " ^q". Anything else gives " ^?", so an unexpected shortcut shows up in
            // a comparison instead of vanishing.
            const auto keys =
                qdbus_cast<DBusMenuShortcut>(p.value("shortcut").value<QDBusArgument>());
            if (keys.size() == 1 && keys[0].size() == 2 && keys[0][0] == "Control") {
                row += " ^" + keys[0][1].toStdString();
            } else {
                row += " ^?";
            }
        }
        if (p.value("children-display").toString() == "submenu") {
            row += " >";
        }
        out.push_back(row);
    }
    return out;
}

// A pixel of a protocol image, as r, g, b, a.
std::array<int, 4> pixel(const DBusImage& image, int x, int y) {
    // Pixels are rows of four bytes without padding, alpha first in network byte order. In the 66
    // by 48 image, (4, 24) starts at byte (24 * 66 + 4) * 4 = 6352. Nothing checks the bounds, so
    // x and y must lie inside the image.
    const auto* at = reinterpret_cast<const uchar*>(image.pixels.constData()) +
                     (static_cast<qsizetype>(y) * image.width + x) * 4;
    const quint32 argb = qFromBigEndian<quint32>(at);
    return {static_cast<int>(qRed(argb)), static_cast<int>(qGreen(argb)),
            static_cast<int>(qBlue(argb)), static_cast<int>(qAlpha(argb))};
}

std::array<int, 4> centre(const DBusImage& image) {
    return pixel(image, image.width / 2, image.height / 2);
}

// Compared for exact equality, alpha included, so the sampled pixel must lie well inside the
// pupil, away from blended edges.
const std::array<int, 4> red{255, 59, 48, 255};
const std::array<int, 4> green{52, 199, 89, 255};

// The base holds the fakes that the tests set up and inspect, such as settings, keychain,
// transport, browsers and login. A test must call launch() first, since view and app are empty
// until then.
class StatusItemTest : public ::testing::Test, protected FakeRig {
protected:
    // The application with its item on the bus, seen by a panel.
    void launch(bool paired, bool readsLabels = true) {
        ASSERT_TRUE(host.open());
        if (paired) {
            settings.values[std::string(SettingKeys::hub)] = hubAddress;
            keychain.tokens[hubAddress] = "tok";
        }
        // The view must exist and be entered in statusView before services() is called, because
        // the application gets its view from there.
        view = std::make_unique<PanelStatusView>(QDBusConnection::sessionBus(), readsLabels);
        statusView = view.get();
        app = std::make_unique<AppDelegate>(services());
        app->launch();
        view->start();
        // Registration goes over the bus and finishes later. Without this wait, the first call to
        // the item could come before the panel knows its name.
        ASSERT_TRUE(waitFor([&] { return view->item().hosted(); }));
    }

    // app->read() has to come first, as it sends the request that answer() then completes. Passing
    // the fleet as JSON takes it through the application's own parsing as well.
    void read(const Fleet& fleet) {
        app->read();
        ASSERT_TRUE(transport->answer("/api/v1/fleet?",
                                      TransportResponse{200, FleetWriter::toJson(fleet)}));
    }

    // What a panel does when the user opens the menu.
    DBusMenuLayoutItem open(uint* revision = nullptr) {
        // The call on the root, id 0, comes before the layout is fetched, because it is what makes
        // the menu pick up changes that nobody announced, such as a login setting switched
        // elsewhere.
        host.menuCall("AboutToShow", {0});
        return host.layout(revision);
    }

    // Matches the start of a row and returns the first hit among the top-level entries, or -1.
    // "Open at login" thus finds the entry whatever its check mark, while "Open at login [x]"
    // finds it only when checked.
    int idOf(const DBusMenuLayoutItem& layout, const std::string& row) {
        const auto all = rows(layout);
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].rfind(row, 0) == 0) {
                return layout.children[static_cast<qsizetype>(i)].id;
            }
        }
        return -1;
    }

    // The argument types must match the protocol's signature: int, string, variant, unsigned int.
    // That is why the data is wrapped in a QDBusVariant and the timestamp is 0U.
    QDBusMessage click(int id) {
        return host.menuCall(
            "Event", {id, QString("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0U});
    }

    // Members are destroyed in reverse order: the application goes first, while its view still
    // exists, and the view goes before the panel it is registered with.
    PanelHost host;
    std::unique_ptr<PanelStatusView> view;
    std::unique_ptr<AppDelegate> app;
};

TEST_F(StatusItemTest, RegistersWithTheWatcherAndShowsEveryProperty) {
    launch(true);
    read(fleet({reachable("web1", {problem("bad", "disk full")}), down("db1", "refused")}));
    // Registered by the connection's unique name; the well-known one is held too.
    EXPECT_EQ(host.item(), QDBusConnection::sessionBus().baseService());
    EXPECT_TRUE(
        QDBusConnection::sessionBus().interface()->isServiceRegistered(view->item().serviceName()));

    const QVariantMap p = host.itemProperties();
    EXPECT_EQ(p.value("Id").toString(), build::applicationId);
    EXPECT_EQ(p.value("Title").toString(), "Morrowlamp");
    EXPECT_EQ(p.value("Category").toString(), "SystemServices");
    EXPECT_EQ(p.value("Status").toString(), "Active");
    EXPECT_TRUE(p.value("ItemIsMenu").toBool());
    EXPECT_EQ(p.value("Menu").value<QDBusObjectPath>().path(), "/MenuBar");
    // One problem on web1 and one unreachable machine, db1, make 2. The leading space is part of
    // the label, and the guide has the same shape with wider digits, so a panel can reserve the
    // room.
    EXPECT_EQ(p.value("XAyatanaLabel").toString(), " 2");
    EXPECT_EQ(p.value("XAyatanaLabelGuide").toString(), " 888");
    EXPECT_EQ(host.toolTip().title, "Morrowlamp");

    const DBusImageList icon = host.icon();
    ASSERT_EQ(icon.size(), 4);
    // Integer division gives widths of 22, 30, 44 and 66; the second is 30.25 cut down.
    const int heights[] = {16, 22, 32, 48};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(heights[i]);
        EXPECT_EQ(icon[i].height, heights[i]);
        EXPECT_EQ(icon[i].width, heights[i] * 22 / 16); // the eye, not padded to a square
        EXPECT_EQ(icon[i].pixels.size(), icon[i].width * icon[i].height * 4);
        EXPECT_EQ(centre(icon[i]), red);
        EXPECT_EQ(pixel(icon[i], 0, 0)[3], 0); // the corner stays clear
    }
    // The outline's left corner, at (1.5, h/2) in points: stroked, opaque.
    EXPECT_GT(pixel(icon[3], 4, 24)[3], 128);
}

TEST_F(StatusItemTest, ExportsEveryMemberOfBothInterfaces) {
    launch(false);
    const auto introspect = [&](const char* path) {
        const QDBusMessage reply = host.call(QDBusMessage::createMethodCall(
            host.item(), path, "org.freedesktop.DBus.Introspectable", "Introspect"));
        return reply.arguments().value(0).toString();
    };
    const QString item = introspect("/StatusNotifierItem");
    for (const char* member : {"Category",
                               "Id",
                               "Title",
                               "Status",
                               "WindowId",
                               "IconName",
                               "IconPixmap",
                               "ToolTip",
                               "ItemIsMenu",
                               "Menu",
                               "XAyatanaLabel",
                               "XAyatanaLabelGuide",
                               "ContextMenu",
                               "Activate",
                               "SecondaryActivate",
                               "Scroll",
                               "ProvideXdgActivationToken",
                               "NewTitle",
                               "NewIcon",
                               "NewToolTip",
                               "NewStatus",
                               "XAyatanaNewLabel"}) {
        // The quotes belong to the search text: "Status" must not be satisfied by "NewStatus". The
        // check covers names only and does not tell a property from a method or signal.
        EXPECT_TRUE(item.contains(QString("name=\"%1\"").arg(member))) << member;
    }
    const QString menu = introspect("/MenuBar");
    for (const char* member :
         {"Version", "TextDirection", "Status", "IconThemePath", "GetLayout", "GetGroupProperties",
          "GetProperty", "Event", "EventGroup", "AboutToShow", "AboutToShowGroup",
          "ItemsPropertiesUpdated", "LayoutUpdated", "ItemActivationRequested"}) {
        EXPECT_TRUE(menu.contains(QString("name=\"%1\"").arg(member))) << member;
    }
}

TEST_F(StatusItemTest, FollowsTheLabelAndIconThroughAFleetChange) {
    launch(true);
    read(fleet({reachable("web1", {problem("bad", "disk full")})}));
    ASSERT_TRUE(waitFor([&] { return host.labelsHeard.contains(" 1"); }));
    // Counted before the second read, so that the wait below needs a further icon signal and
    // cannot be met by those already heard.
    const int icons = host.iconsHeard;

    read(fleet({reachable("web1")}));
    ASSERT_TRUE(waitFor([&] { return host.iconsHeard > icons; }));
    const QString label = host.itemProperties().value("XAyatanaLabel").toString();
    EXPECT_NE(label, " 1");
    // The last label announced must equal the one a panel reads now; otherwise panels that follow
    // signals and panels that ask would show different text.
    EXPECT_EQ(host.labelsHeard.back(), label);
    EXPECT_EQ(centre(host.icon()[1]), green);
}

TEST_F(StatusItemTest, WherePanelsShowNoLabelTheCountIsABadge) {
    launch(true, false);
    read(fleet({reachable("web1", {problem("bad", "disk full")})}));
    // The label is still announced when panels are not expected to show it; readsLabels changes
    // how the icon is drawn.
    ASSERT_TRUE(waitFor([&] { return host.labelsHeard.contains(" 1"); }));
    const DBusImageList icon = host.icon();
    ASSERT_EQ(icon.size(), 4);
    for (const auto& image : icon) {
        EXPECT_EQ(image.width, image.height);
    }
    // The badge covers the lower right corner, which the eye alone leaves clear.
    EXPECT_GT(pixel(icon[3], 40, 44)[3], 128);
    // The control for the check above: with an empty title the same pixel is fully clear, so its
    // opacity there comes from the badge and not from the eye.
    const auto plain =
        PanelStatusView::iconImages(IconLook{Pupil::red, ""}, Qt::black, true).back();
    EXPECT_EQ(plain.pixelColor(40, 44).alpha(), 0);
    EXPECT_EQ(host.toolTip().description, "1");
}

TEST_F(StatusItemTest, TheMenuLayoutIsTheModelInEachTypicalState) {
    const auto check = [&](const char* state) {
        SCOPED_TRACE(state);
        const auto model = app->status().menu();
        const DBusMenuLayoutItem layout = open();
        EXPECT_EQ(rows(layout), testing::rows(model));
        ASSERT_EQ(layout.children.size(), static_cast<qsizetype>(model.size()));
        for (size_t i = 0; i < model.size(); ++i) {
            EXPECT_EQ(rows(layout.children[static_cast<qsizetype>(i)]),
                      testing::rows(model[i].submenu));
        }
    };
    launch(false);
    check("not paired");
    EXPECT_EQ(rows(open()).back(), "Quit Morrowlamp ^q");

    settings.values[std::string(SettingKeys::hub)] = hubAddress;
    keychain.tokens[hubAddress] = "tok";
    app = std::make_unique<AppDelegate>(services());
    app->launch();
    read(fleet({reachable("a"), reachable("b"), locked(down("c"))}));
    check("all in order");

    read(fleet({reachable("web_1 & <b>co</b>", {problem("bad", "disk full")}), down("db1", "x")}));
    check("with problems");
    const auto layout = open();
    const auto line = std::find_if(
        layout.children.begin(), layout.children.end(), [](const DBusMenuLayoutItem& item) {
            return item.properties.value("label").toString().startsWith("web");
        });
    ASSERT_NE(line, layout.children.end());
    EXPECT_EQ(line->properties.value("label").toString(), "web__1 & <b>co</b>: disk full");
    EXPECT_TRUE(line->properties.contains("icon-data"));
    // The dot's colour in words, for a screen reader.
    EXPECT_EQ(line->properties.value("accessible-desc").toString(), "bad");
    const auto down = std::find_if(
        layout.children.begin(), layout.children.end(), [](const DBusMenuLayoutItem& item) {
            return item.properties.value("label").toString().startsWith("db1");
        });
    ASSERT_NE(down, layout.children.end());
    EXPECT_EQ(down->properties.value("accessible-desc").toString(), "does not answer");
}

TEST_F(StatusItemTest, OpeningRebuildsAndClicksRunTheirEntries) {
    launch(true);
    read(fleet({reachable("web1", {problem("bad", "x")})}));
    uint before = 0;
    DBusMenuLayoutItem layout = open(&before);
    const int layouts = host.layoutsHeard;

    const auto ids = [](const DBusMenuLayoutItem& root) {
        std::set<int> out;
        for (const auto& item : root.children) {
            out.insert(item.id);
        }
        return out;
    };
    const std::set<int> earlier = ids(layout);
    // Taken from the first layout, to be clicked after the rebuild has retired it.
    const int staleLogin = idOf(layout, "Open at login");

    login.on = true; // changed elsewhere: the next opening shows it
    const QDBusMessage reply = host.menuCall("AboutToShow", {0});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    // True tells the panel to fetch the layout again. The same question further down gets false,
    // because nothing has changed in between.
    EXPECT_TRUE(reply.arguments().value(0).toBool());
    uint after = 0;
    layout = host.layout(&after);
    EXPECT_GT(after, before);
    EXPECT_NE(idOf(layout, "Open at login [x]"), -1);
    // A changed layout has ids of its own: a panel's memory of an id never lends
    // an old entry's check mark or shortcut to a new one, and a click on an entry
    // that is gone runs nothing.
    for (const int id : ids(layout)) {
        EXPECT_FALSE(earlier.count(id)) << id;
    }
    EXPECT_EQ(click(staleLogin).type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(waitFor([&] { return host.layoutsHeard > layouts; }));
    EXPECT_FALSE(host.menuCall("AboutToShow", {0}).arguments().value(0).toBool());

    ASSERT_EQ(click(idOf(layout, "web1:")).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitFor([&] { return browsers.opened.size() == 1; }));
    EXPECT_EQ(browsers.opened[0].first, hubAddress + "/agents/web1/");

    click(idOf(layout, "Open at login"));
    EXPECT_TRUE(waitFor([&] { return !login.on; }));

    // Panels built on libdbusmenu send their clicks in groups.
    const DBusMenuEventList group{{idOf(layout, "Open the hub"), "clicked", QDBusVariant(0), 0},
                                  {4242, "clicked", QDBusVariant(0), 0}};
    const QDBusMessage answer = host.menuCall("EventGroup", {QVariant::fromValue(group)});
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    // The answer lists the ids that were not found. The unknown 4242 does not stop the valid click
    // in the same group, whose page opens next.
    EXPECT_EQ(qdbus_cast<QList<int>>(answer.arguments().value(0)), QList<int>{4242});
    ASSERT_TRUE(waitFor([&] { return browsers.opened.size() == 2; }));
    EXPECT_EQ(browsers.opened[1].first, hubAddress);

    click(idOf(layout, "Morrowlamp · hub")); // disabled: nothing happens
    EXPECT_EQ(click(9999).type(), QDBusMessage::ErrorMessage);
    // A click that does nothing leaves no event to wait for, so time is allowed to pass before the
    // count is checked.
    settle();
    EXPECT_EQ(browsers.opened.size(), 2U);
}

// While the menu is open, a change of the fleet waits: the layout the user sees stays
// with its ids, and a click on one of its entries still does what it shows. When the
// menu closes, the panel hears of the change. A check mark changes at once, in place.
// Plasma gives a token before it opens the menu, GNOME's extension before each click in
// it: the page or the window that click brings up gets it, once.
TEST_F(StatusItemTest, ThePanelsTokenGoesToWhatTheNextClickBringsUp) {
    launch(true);
    read(fleet({reachable("web1", {problem("bad", "x")})}));
    // True when the item answers the call without an error.
    const auto provide = [&](const QString& token) {
        auto message = QDBusMessage::createMethodCall(host.item(), "/StatusNotifierItem",
                                                      "org.kde.StatusNotifierItem",
                                                      "ProvideXdgActivationToken");
        message << token;
        return host.call(message).type() == QDBusMessage::ReplyMessage;
    };
    ASSERT_TRUE(provide("panel-token-1"));
    auto layout = open();
    ASSERT_EQ(click(idOf(layout, "web1: x")).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitFor([&] { return browsers.opened.size() == 1; }));
    EXPECT_EQ(browsers.tokens, (std::vector<std::string>{"panel-token-1"}));

    layout = open();
    // The first token was spent on the first click, so the second page must get an empty one and
    // not "panel-token-1" again.
    click(idOf(layout, "web1: x")); // no token given this time: none is made up
    ASSERT_TRUE(waitFor([&] { return browsers.opened.size() == 2; }));
    EXPECT_EQ(browsers.tokens[1], "");

    ASSERT_TRUE(provide("panel-token-2"));
    layout = open();
    click(idOf(layout, "About Morrowlamp"));
    ASSERT_TRUE(waitFor([&] { return dialogs.abouts.size() == 1; }));
    EXPECT_EQ(dialogs.abouts[0].activationToken, "panel-token-2");
}

TEST_F(StatusItemTest, TheMenuHoldsStillWhileItIsOpen) {
    launch(true);
    read(fleet({reachable("web1", {problem("bad", "x")})}));
    uint before = 0;
    const DBusMenuLayoutItem shown = open(&before);
    // Fetching the layout does not say that the menu is on screen; this event on the root does,
    // and the "closed" event near the end of the test is its counterpart.
    host.menuCall("Event", {0, QString("opened"), QVariant::fromValue(QDBusVariant(0)), 0U});
    const int layouts = host.layoutsHeard;

    // The new fleet drops web1's problem and adds one for db1, so a layout rebuilt too early would
    // both lose a row and gain one.
    read(fleet({reachable("db1", {problem("bad", "y")}), reachable("web1")}));
    settle();
    EXPECT_EQ(host.layoutsHeard, layouts);
    uint during = 0;
    host.layout(&during);
    EXPECT_EQ(during, before);
    ASSERT_EQ(click(idOf(shown, "web1:")).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitFor([&] { return browsers.opened.size() == 1; }));
    EXPECT_EQ(browsers.opened[0].first, hubAddress + "/agents/web1/");

    // A toggle shows its new check mark at once, under the same id.
    const int loginId = idOf(shown, "Open at login");
    ASSERT_EQ(click(loginId).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitFor([&] { return login.on; }));
    ASSERT_TRUE(waitFor([&] {
        // Asks for the single property under the old id, wrapped in a variant. The unchanged
        // layout count afterwards shows that the check mark needed no new layout.
        return host.menuCall("GetProperty", {loginId, QString("toggle-state")})
                   .arguments()
                   .value(0)
                   .value<QDBusVariant>()
                   .variant()
                   .toInt() == 1;
    }));
    EXPECT_EQ(host.layoutsHeard, layouts);

    host.menuCall("Event", {0, QString("closed"), QVariant::fromValue(QDBusVariant(0)), 0U});
    ASSERT_TRUE(waitFor([&] { return host.layoutsHeard > layouts; }));
    uint after = 0;
    const DBusMenuLayoutItem now = host.layout(&after);
    EXPECT_GT(after, before);
    EXPECT_NE(idOf(now, "db1:"), -1);
    EXPECT_EQ(idOf(now, "web1:"), -1);
}

// Plasma 6 says "closed" before "clicked": the click names an entry of the layout the
// user saw, though the change that waited has replaced it meanwhile, and it acts on
// what the user saw. Once the menu opens again, the old ids are gone.
TEST_F(StatusItemTest, AClickThatComesAfterClosedActsOnWhatTheUserSaw) {
    launch(true);
    read(fleet({reachable("web1", {problem("bad", "x")})}));
    const DBusMenuLayoutItem shown = open();
    host.menuCall("Event", {0, QString("opened"), QVariant::fromValue(QDBusVariant(0)), 0U});
    const int layouts = host.layoutsHeard;
    read(fleet({reachable("db1", {problem("bad", "y")}), reachable("web1")}));
    settle();

    host.menuCall("Event", {0, QString("closed"), QVariant::fromValue(QDBusVariant(0)), 0U});
    ASSERT_TRUE(waitFor([&] { return host.layoutsHeard > layouts; }));
    EXPECT_EQ(idOf(host.layout(), "web1:"), -1);
    ASSERT_EQ(click(idOf(shown, "web1:")).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitFor([&] { return browsers.opened.size() == 1; }));
    EXPECT_EQ(browsers.opened[0].first, hubAddress + "/agents/web1/");

    open();
    EXPECT_EQ(click(idOf(shown, "web1:")).type(), QDBusMessage::ErrorMessage);
    settle();
    EXPECT_EQ(browsers.opened.size(), 1U);
}

// A hub of a name of megabytes and a dozen bad servers of long names: the layout the
// panel fetches stays small (the bus would drop a program whose message outgrew its
// limit, and the eye with it). The tooltip's markup is the program's alone.
TEST_F(StatusItemTest, WhatAHubSendsReachesThePanelSmallAndAsWritten) {
    launch(true);
    auto sent = draft({});
    for (int i = 0; i < 12; ++i) {
        sent.agents.push_back(reachable("s" + std::to_string(i) + std::string(100'000, 'x'),
                                        {problem("bad", std::string(100'000, 'y'))}));
    }
    sent.hub.name = "<b>home</b>\n" + std::string(6'000'000, 'n');
    read(Fleet::build(sent));
    const QDBusMessage reply = host.menuCall("GetLayout", {0, -1, QStringList{}});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    qsizetype total = 0;
    const std::function<void(const DBusMenuLayoutItem&)> add = [&](const DBusMenuLayoutItem& item) {
        total += item.properties.value("label").toString().size();
        for (const auto& child : item.children) {
            add(child);
        }
    };
    add(host.layout());
    EXPECT_LT(total, 40'000);
    EXPECT_TRUE(view->item().hosted());

    view->show(IconLook{Pupil::red, " 1", "<b>home</b> & co \u00B7 1 problem\nwork"});
    ASSERT_TRUE(waitFor([&] { return host.toolTip().description.contains("work"); }));
    EXPECT_EQ(host.toolTip().description,
              "&lt;b&gt;home&lt;/b&gt; &amp; co \u00B7 1 problem\nwork");
}

TEST_F(StatusItemTest, RegistersAgainWhenThePanelRestarts) {
    launch(true);
    EXPECT_FALSE(view->usesFallback());
    host.close();
    ASSERT_TRUE(waitFor([&] { return !view->item().hosted(); }));
    EXPECT_TRUE(view->usesFallback());

    PanelHost restarted;
    ASSERT_TRUE(restarted.open());
    ASSERT_TRUE(waitFor([&] { return view->item().hosted(); }));
    // Exactly one: the item must register with the new watcher by itself, and not twice.
    EXPECT_EQ(restarted.registrations(), 1);
    EXPECT_EQ(restarted.item(), QDBusConnection::sessionBus().baseService());
    EXPECT_FALSE(view->usesFallback());
}

// A panel that quits may say that its host went and then leave the bus at once: the
// item's question of the host is then answered by the bus, not by a watcher, and that
// is no panel. The tray icon takes over, and stays.
TEST_F(StatusItemTest, APanelThatSaysItsHostWentAndLeavesGivesWayToTheTrayIcon) {
    launch(true);
    EXPECT_FALSE(view->usesFallback());
    Q_EMIT host.StatusNotifierHostUnregistered();
    host.close();
    ASSERT_TRUE(waitFor([&] { return view->usesFallback(); }));
    settle(500); // every answer of the bus is in
    EXPECT_TRUE(view->usesFallback());
    EXPECT_FALSE(view->item().hosted());
}

TEST(StatusItemAlone, WithoutAWatcherTheTrayIconTakesOver) {
    // No PanelHost is opened here, so the test needs a session bus on which no other watcher is
    // running.
    PanelStatusView view(QDBusConnection::sessionBus(), true);
    view.show(IconLook{Pupil::grey, " ?"});
    view.start();
    ASSERT_TRUE(waitFor([&] { return view.usesFallback(); }));
    EXPECT_FALSE(view.item().hosted());
}

TEST(StatusItemAlone, AWatcherWithoutAHostIsNoPanel) {
    PanelHost host(false);
    ASSERT_TRUE(host.open());
    PanelStatusView view(QDBusConnection::sessionBus(), true);
    view.start();
    // Both conditions must hold together: the item does register with the watcher, yet keeps the
    // fallback because no host is there to draw it.
    ASSERT_TRUE(waitFor([&] { return host.registrations() == 1 && view.usesFallback(); }));
}

// What the panel's log says while the test runs.
class PanelWarnings {
public:
    PanelWarnings() {
        heard_ = &said;
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                if (type == QtWarningMsg && QByteArray(context.category) == "morrowlamp.panel") {
                    heard_->append(message);
                }
            });
    }
    ~PanelWarnings() {
        qInstallMessageHandler(previous_);
        heard_ = nullptr;
    }
    int noTray() const {
        return static_cast<int>(std::count_if(said.begin(), said.end(), [](const QString& message) {
            return message.startsWith("this desktop shows no tray icons");
        }));
    }

    QStringList said;

private:
    static inline QStringList* heard_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

// Without any panel the log says so once, when the grace is over, and the application
// hears that the eye is unseen; a panel that is only late, as while a session starts,
// takes the eye before it, and nothing is said.
TEST(StatusItemAlone, NoPanelIsSaidOnceAfterItsGraceAndALatePanelIsNot) {
    {
        PanelWarnings warnings;
        PanelStatusView view(QDBusConnection::sessionBus(), true);
        int unseen = 0;
        view.onPanel([&unseen](bool shown) { unseen += shown ? 0 : 1; });
        view.setPanelGrace(std::chrono::milliseconds(800));
        view.start();
        ASSERT_TRUE(waitFor([&] { return view.usesFallback(); }));
        EXPECT_EQ(warnings.noTray(), 0);
        EXPECT_TRUE(waitFor([&] { return warnings.noTray() == 1; }, 3000));
        settle(1000);
        EXPECT_EQ(warnings.noTray(), 1);
        EXPECT_EQ(unseen, 1);
    }
    PanelWarnings warnings;
    PanelStatusView view(QDBusConnection::sessionBus(), true);
    int unseen = 0;
    view.onPanel([&unseen](bool shown) { unseen += shown ? 0 : 1; });
    view.setPanelGrace(std::chrono::milliseconds(800));
    view.start();
    ASSERT_TRUE(waitFor([&] { return view.usesFallback(); }));
    PanelHost late;
    ASSERT_TRUE(late.open());
    ASSERT_TRUE(waitFor([&] { return view.item().hosted(); }));
    settle(1500);
    EXPECT_EQ(warnings.noTray(), 0) << warnings.said.join("\n").toStdString();
    EXPECT_EQ(unseen, 0);
}

// The window shows the rows of the menu the view is given, and follows each draw.
TEST(StatusItemAlone, TheWindowFollowsTheMenusSource) {
    PanelStatusView view(QDBusConnection::sessionBus(), true);
    std::string title = "home · all in order";
    view.setMenuSource([&title] {
        MenuEntry heading;
        heading.title = title;
        return std::vector<MenuEntry>{heading};
    });
    EXPECT_EQ(view.window(), nullptr); // made when first shown
    view.present({});
    ASSERT_NE(view.window(), nullptr);
    ASSERT_TRUE(view.window()->isVisible());
    EXPECT_EQ(view.window()->tree()->topLevelItem(0)->text(0), "home · all in order");
    title = "home · 1 problem";
    view.show(IconLook{Pupil::red, " 1"});
    EXPECT_EQ(view.window()->tree()->topLevelItem(0)->text(0), "home · 1 problem");
}

TEST(StatusItemLabels, OnlyDesktopsThatShowLabelsGetThem) {
    // A desktop value may be a colon-separated list, and one matching part is enough, as in
    // "ubuntu:GNOME". Flashback is the exception: it rules labels out in either letter case, even
    // with GNOME beside it.
    const std::pair<const char*, bool> cases[] = {
        {"GNOME", true},
        {"ubuntu:GNOME", true},
        {"Unity", true},
        {"KDE", false},
        {"XFCE", false},
        {"LXQt", false},
        {"", false},
        {"X-Cinnamon", false},
        {"GNOME-Flashback:GNOME", false},
        {"gnome-flashback:gnome", false},
    };
    for (const auto& [desktop, reads] : cases) {
        EXPECT_EQ(StatusNotifierItem::readsLabels(desktop), reads) << desktop;
    }
}

TEST(StatusItemLabels, UnderscoresAreNeverMnemonics) {
    // A single underscore marks an access key in this protocol, so each one is doubled, three
    // becoming six here. The ampersand has no such meaning and stays.
    EXPECT_EQ(DBusMenu::escapeLabel("db_1 & _x_"), "db__1 & __x__");
}

// Hub text reaches the panel's menu on one line, as in the fallback menu.
TEST(StatusItemLabels, HubTextIsOneLine) {
    MenuEntry entry;
    entry.title = "bra\nvo: disk\n99%\tfull\r\anow\u2028end";
    // The right-hand side copies the entry before the assignment, so the child has the title but
    // no submenu of its own, and the nesting ends after one level.
    entry.submenu = {entry};
    const auto items = PanelStatusView::toMenuItems({entry});
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].label, "bra vo: disk 99% full  now end");
    ASSERT_EQ(items[0].children.size(), 1U);
    EXPECT_EQ(items[0].children[0].label, items[0].label);
}

} // namespace
} // namespace morrowlamp
