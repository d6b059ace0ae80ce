#include "ui/pair_dialog.h"
#include "ui/qt_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

// Each alert comes to the front once it is on screen, and answers with its buttons.
TEST(QtDialogs, AlertsComeToTheFrontOnceShown) {
    QtDialogs dialogs(L10n::init("en", {}));
    bool inFront = false;
    int checks = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        ++checks;
        inFront = inFront || QApplication::activeWindow() == box;
        if (inFront || checks > 50) {
            box->buttons().front()->click();
        }
    });
    look.start(10);
    dialogs.alert("Morrowlamp is up to date", "You have 1.0, the newest version.");
    EXPECT_TRUE(inFront);
    inFront = false;
    checks = 0;
    EXPECT_EQ(dialogs.ask("Morrowlamp 2.0 is available", "You have 1.0.", {"Download", "Later"}),
              0);
    EXPECT_TRUE(inFront);
}

// One pairing window: asked for again (a second start, --hub, the menu), the open one is
// raised with the newest request and its address; a try under way keeps its own.
TEST(QtDialogs, ThePairingWindowIsOneAndTakesTheNewestRequest) {
    QtDialogs dialogs(L10n::init("en", {}));
    int triedBy = 0;
    std::string triedWith;
    PairRequest::Answer pending;
    const auto request = [&](std::string address, int tag) {
        PairRequest out;
        out.address = std::move(address);
        out.pair = [&, tag](const std::string& typed, const std::string&,
                            const std::optional<CertificatePin>&, PairRequest::Answer answer) {
            triedBy = tag;
            triedWith = typed;
            pending = std::move(answer);
        };
        return out;
    };
    const auto pairWindows = [] {
        int shown = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            shown += qobject_cast<PairDialog*>(widget) != nullptr && widget->isVisible() ? 1 : 0;
        }
        return shown;
    };
    dialogs.pair(request("", 1));
    const QPointer<PairDialog> first = dialogs.pairWindow();
    ASSERT_TRUE(first && first->isVisible());
    first->addressField()->setText("https://typed.lan");
    dialogs.pair(request("", 2)); // no address: what the user typed stays
    EXPECT_EQ(dialogs.pairWindow(), first);
    EXPECT_EQ(first->addressField()->text(), "https://typed.lan");
    dialogs.pair(request("https://offered.lan", 3));
    EXPECT_EQ(dialogs.pairWindow(), first);
    EXPECT_EQ(first->addressField()->text(), "https://offered.lan");
    EXPECT_EQ(pairWindows(), 1);

    first->codeField()->setText("ABCD-EFGH");
    first->pair();
    EXPECT_EQ(triedBy, 3); // the newest request serves the try
    EXPECT_EQ(triedWith, "https://offered.lan");
    dialogs.pair(request("https://later.lan", 4)); // a try under way finishes as it began
    EXPECT_EQ(first->addressField()->text(), "https://offered.lan");
    pending({std::string("The hub refused the code"), std::nullopt});
    first->pair();
    EXPECT_EQ(triedBy, 3);

    // Closed, the next request opens a window afresh.
    pending({std::string("The hub refused the code"), std::nullopt});
    first->reject();
    dialogs.pair(request("https://again.lan", 5));
    ASSERT_NE(dialogs.pairWindow(), nullptr);
    EXPECT_TRUE(dialogs.pairWindow()->isVisible());
    EXPECT_EQ(dialogs.pairWindow()->addressField()->text(), "https://again.lan");
    EXPECT_EQ(pairWindows(), 1);
}

} // namespace
} // namespace morrowlamp
