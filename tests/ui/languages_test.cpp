// The pairing window in Polish and Italian: every label and button, the trust step and
// the error lines, with no English left.
#include "logic/pairing_call.h"
#include "tests/support/fakes.h"
#include "tests/support/untranslated.h"
#include "ui/pair_dialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

// The parameter is the language code given to L10n::init, so the body below runs once for each
// language listed at the end.
class PairDialogLanguages : public ::testing::TestWithParam<const char*> {};

TEST_P(PairDialogLanguages, NoEnglishInThePairingWindow) {
    const L10n text = L10n::init(GetParam(), {});
    const auto transport = std::make_shared<testing::FakeTransport>();
    PairDialog dialog(
        text, PairRequest{"https://box.lan", "",
                          PairingCall(text, transport, "Morrowlamp · desk", {}, [](auto&&...) {})});
    // The dialog lives on the stack, so Qt must not delete it when it closes.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.show();
    int seen = 0;
    const auto check = [&](const char* step) {
        // findChildren also returns hidden widgets, so each pass reads the texts of steps not on
        // show as well.
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            ++seen;
            const std::string shown = label->text().toStdString();
            EXPECT_FALSE(testing::untranslated(shown, text)) << step << ": " << shown;
        }
        for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
            ++seen;
            const std::string shown = button->text().toStdString();
            EXPECT_FALSE(testing::untranslated(shown, text)) << step << ": " << shown;
        }
    };
    check("open");
    dialog.codeField()->setText("ABCD-EFGH");
    dialog.pairButton()->click();
    using namespace std::chrono;
    // A failure that carries a certificate brings up the trust step. The digest is 32 bytes, the
    // length of a SHA-256.
    transport->calls.back()->complete(TransportFailure{
        "-", PeerCertificate{"DER", std::string(32, '\1'), "box.lan",
                             system_clock::time_point(sys_days(2026y / 1 / 2)),
                             system_clock::time_point(sys_days(2028y / 4 / 5)), true}});
    ASSERT_TRUE(dialog.trustStep()->isVisible());
    check("the certificate");
    // An http address is turned down before anything is sent, so calls.back() after the next click
    // is the request to the corrected address.
    dialog.addressField()->setText("http://box.lan");
    dialog.pairButton()->click();
    ASSERT_TRUE(dialog.errorLine()->isVisible());
    check("a wrong address");
    dialog.addressField()->setText("https://box.lan");
    dialog.pairButton()->click();
    transport->calls.back()->complete(TransportResponse{403, ""});
    check("a refusal");
    // Keeps the test from passing on a window with no widgets found: four passes must meet more
    // than 30 texts, about eight each.
    EXPECT_GT(seen, 30);
}

// The code itself becomes the suffix of the test's name, "pl" or "it".
INSTANTIATE_TEST_SUITE_P(PolishAndItalian, PairDialogLanguages, ::testing::Values("pl", "it"),
                         [](const auto& param) { return std::string(param.param); });

} // namespace
} // namespace morrowlamp
