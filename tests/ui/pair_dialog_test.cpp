#include "app/pair_dialog.h"
#include "tests/app/fakes.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::FakeTransport;

TEST(PairDialog, PairIsEnabledByEightCharactersOfCode) {
    EXPECT_TRUE(PairDialog::codeReady("AB12-CD3"));
    EXPECT_TRUE(PairDialog::codeReady(" AB12-CD3"));
    EXPECT_TRUE(PairDialog::codeReady("\tAB12-CD34\t "));
    EXPECT_FALSE(PairDialog::codeReady("AB12-CD   "));
    EXPECT_FALSE(PairDialog::codeReady("AB12-C\t\t"));
    EXPECT_FALSE(
        PairDialog::codeReady("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301")); // 7 letters
    EXPECT_TRUE(PairDialog::codeReady("ąąąąąąąą"));
}

class PairDialogTest : public ::testing::Test {
protected:
    PairDialog* open(const std::string& address = "") {
        PairRequest request{address, "Morrowlamp · desk", transport,
                            [this](const std::string& base, const HubClient::Paired& answer) {
                                done.emplace_back(base, answer);
                            }};
        dialog = new PairDialog(L10n::init("en", {}), request);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        return dialog;
    }

    void TearDown() override { delete dialog; }

    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::vector<std::pair<std::string, HubClient::Paired>> done;
    PairDialog* dialog = nullptr;
};

TEST_F(PairDialogTest, OpensPrefilledWithAnEmptyCode) {
    open("https://box.lan:8490");
    EXPECT_EQ(dialog->addressField()->text(), "https://box.lan:8490");
    EXPECT_EQ(dialog->codeField()->text(), "");
    EXPECT_EQ(dialog->addressField()->placeholderText(), "https://hub.example.lan:8490");
    EXPECT_EQ(dialog->codeField()->placeholderText(), "XXXX-XXXX");
    EXPECT_FALSE(dialog->pairButton()->isEnabled());
    EXPECT_TRUE(dialog->pairButton()->isDefault());
    dialog->codeField()->setText("ABCD-EFGH");
    EXPECT_TRUE(dialog->pairButton()->isEnabled());
}

TEST_F(PairDialogTest, IsFixedInSizeAndCentredOnItsScreen) {
    open("https://box.lan:8490");
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(dialog->width(), 460);
    const QPoint centre = dialog->screen()->availableGeometry().center();
    EXPECT_LE((dialog->frameGeometry().center() - centre).manhattanLength(), 2);
    // An error line makes it taller, and it stays fixed.
    const int before = dialog->height();
    dialog->addressField()->setText("http://box.lan");
    dialog->codeField()->setText("ABCD-EFGH");
    dialog->pairButton()->click();
    QCoreApplication::processEvents();
    EXPECT_GT(dialog->height(), before);
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
}

TEST_F(PairDialogTest, TypingStartsInTheFirstEmptyField) {
    open("https://box.lan:8490");
    EXPECT_EQ(dialog->focusWidget(), dialog->codeField());
    dialog->close();
    open();
    EXPECT_EQ(dialog->focusWidget(), dialog->addressField());
}

TEST_F(PairDialogTest, AnAddressThatIsNotHttpsSendsNothing) {
    open("http://box.lan");
    dialog->codeField()->setText("ABCD-EFGH");
    dialog->pairButton()->click();
    EXPECT_TRUE(transport->calls.empty());
    EXPECT_FALSE(dialog->busy());
    EXPECT_TRUE(dialog->errorLine()->isVisible());
    EXPECT_EQ(dialog->errorLine()->text(), "The address starts with https://");
}

TEST_F(PairDialogTest, SendsTheCodeAsTypedAndCompletesWithTheAnswer) {
    open("box.lan:8490");
    dialog->codeField()->setText(" abcd-efgh");
    dialog->pairButton()->click();
    ASSERT_EQ(transport->calls.size(), 1U);
    EXPECT_TRUE(dialog->busy());
    EXPECT_FALSE(dialog->pairButton()->isEnabled());
    const auto& request = transport->calls[0]->request;
    EXPECT_EQ(request.url, "https://box.lan:8490/api/v1/apps/pair");
    EXPECT_EQ(request.body, R"({"code":" abcd-efgh","name":"Morrowlamp · desk"})");
    transport->calls[0]->complete(
        TransportResponse{200, R"({"token":"t","user":"ana","hub":"box"})"});
    ASSERT_EQ(done.size(), 1U);
    EXPECT_EQ(done[0].first, "https://box.lan:8490");
    EXPECT_EQ(done[0].second, (HubClient::Paired{"t", "ana", "box"}));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(PairDialogTest, AHubsRefusalShowsAsPlainTextAndThePairButtonComesBack) {
    open("https://box.lan");
    dialog->codeField()->setText("ABCD-EFGH");
    dialog->pairButton()->click();
    transport->calls[0]->complete(TransportResponse{403, "<b>Wrong</b> code"});
    EXPECT_FALSE(dialog->busy());
    EXPECT_TRUE(dialog->pairButton()->isEnabled());
    EXPECT_EQ(dialog->errorLine()->text(), "<b>Wrong</b> code");
    EXPECT_EQ(dialog->errorLine()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(done.empty());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(PairDialogTest, APairingThatEndsAfterTheWindowClosedStillCompletes) {
    open("https://box.lan");
    dialog->codeField()->setText("ABCD-EFGH");
    dialog->pairButton()->click();
    delete dialog;
    dialog = nullptr;
    transport->calls[0]->complete(TransportResponse{200, R"({"token":"t","user":"u","hub":"h"})"});
    EXPECT_EQ(done.size(), 1U);
}

} // namespace
} // namespace morrowlamp
