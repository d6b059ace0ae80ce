/*
 * Drives the pairing window through a fake transport, from a typed code to a stored pairing. A
 * click on Pair or on Trust adds a call to transport->calls. The test completes that call by hand,
 * and the window then closes, shows an error line or shows the hub's certificate. The fixture
 * notes what each successful pairing hands over and plays the part of the store, which can refuse
 * to keep it. Texts, colours, access keys and line breaks are checked on the same window or on the
 * helpers behind it.
 */
#include "logic/pairing_call.h"
#include "tests/support/fakes.h"
#include "ui/access_keys.h"
#include "ui/contrast.h"
#include "ui/pair_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextLine>
#include <gtest/gtest.h>
#include <set>

namespace morrowlamp {
namespace {

using testing::FakeTransport;

// Spaces and tabs at the ends do not count, but the dash does: "AB12-CD3" is just eight, while
// "AB12-CD" with three spaces is ten characters long and still only seven.
TEST(PairDialog, PairIsEnabledByEightCharactersOfCode) {
    EXPECT_TRUE(PairDialog::codeReady("AB12-CD3"));
    EXPECT_TRUE(PairDialog::codeReady(" AB12-CD3"));
    EXPECT_TRUE(PairDialog::codeReady("\tAB12-CD34\t "));
    EXPECT_FALSE(PairDialog::codeReady("AB12-CD   "));
    EXPECT_FALSE(PairDialog::codeReady("AB12-C\t\t"));
    // Each e is followed by a combining accent, so there are fourteen code points but seven
    // letters, one too few.
    EXPECT_FALSE(
        PairDialog::codeReady("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301")); // 7 letters
    EXPECT_TRUE(PairDialog::codeReady("ąąąąąąąą"));
}

// Owns one window at a time, together with the transport and the records that its pairing call
// fills in.
class PairDialogTest : public ::testing::Test {
protected:
    // Replaces the window of an earlier call, so pointers to its widgets no longer hold after a
    // second open(). The transport and the records carry on, which is why a second window's first
    // request may be calls[1]. The optional pin is the certificate already trusted for some hub.
    PairDialog* open(const std::string& address = "",
                     std::optional<CertificatePin> trusted = std::nullopt) {
        delete dialog;
        // The window over the application's own pairing call, on a transport the test
        // answers.
        PairRequest request{
            address, "",
            PairingCall(L10n::init("en", {}), transport, "Morrowlamp · desk",
                        trusted ? std::vector{*trusted} : std::vector<CertificatePin>{},
                        [this](const std::string& base, const HubClient::Paired& answer,
                               const std::string& certificate, const PairRequest::Stored& stored) {
                            // Noted before the store answers, so a pairing that could not be kept
                            // is still counted. The answer is given at once, within complete(),
                            // and the window has closed or shows its error by the time complete()
                            // returns.
                            done.emplace_back(base, answer);
                            trustedOnes.push_back(certificate);
                            stored(storeFailure);
                        })};
        dialog = new PairDialog(L10n::init("en", {}), request);
        // The fixture deletes the window itself. Deleted on close, it would be freed twice, and
        // the checks of isVisible() after a pairing would read a dead object.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        return dialog;
    }

    // A test that deletes the window itself must set the pointer to null, or it would be deleted
    // again here.
    void TearDown() override { delete dialog; }

    // Shared with the pairing call, so a request can still be answered once the window is gone.
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    // The hub's base address and its answer, one entry for each pairing the hub accepted.
    std::vector<std::pair<std::string, HubClient::Paired>> done;
    // The certificate handed over with each pairing, in the same order as done.
    std::vector<std::string> trustedOnes;
    // What the application answers when it stores a pairing: nothing when it holds.
    std::optional<std::string> storeFailure;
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
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(dialog->width(), 460);
    const QPoint centre = dialog->screen()->availableGeometry().center();
    // Halving odd widths and heights rounds, so the two centres may lie a pixel apart each way.
    EXPECT_LE((dialog->frameGeometry().center() - centre).manhattanLength(), 2);
    // An error line makes it taller, and it stays fixed.
    const int before = dialog->height();
    dialog->addressField()->setText("http://box.lan");
    dialog->codeField()->setText("ABCD-EFGH");
    dialog->pairButton()->click();
    // Lets the pending layout events run, so that the new height is in place before it is read.
    QCoreApplication::processEvents();
    EXPECT_GT(dialog->height(), before);
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
}

// With an address filled in, the empty code field has the focus; with none, the address field
// does.
TEST_F(PairDialogTest, TypingStartsInTheFirstEmptyField) {
    open("https://box.lan:8490");
    EXPECT_EQ(dialog->focusWidget(), dialog->codeField());
    dialog->close();
    open();
    EXPECT_EQ(dialog->focusWidget(), dialog->addressField());
}

// The scheme is checked before the transport is used, so there is no call to answer and the window
// never turns busy.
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
    transport->calls[0]->complete(TransportResponse{403, "Wrong <b>code</b>"});
    EXPECT_FALSE(dialog->busy());
    // The code is still in its field, so the button works again without any typing.
    EXPECT_TRUE(dialog->pairButton()->isEnabled());
    EXPECT_EQ(dialog->errorLine()->text(), "Wrong <b>code</b>");
    // As plain text, the hub's tags show as characters and are not rendered.
    EXPECT_EQ(dialog->errorLine()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(done.empty());
    EXPECT_TRUE(dialog->isVisible());
}

// A refusal without words of its own, or with a proxy's whole error page: a line of
// ours with the status, and the window keeps its width.
TEST_F(PairDialogTest, ARefusalWithoutUsableTextSaysWhatCame) {
    // The page is a little over 5 MiB (5 << 20 bytes of filler), far more than an error line could
    // show.
    const QByteArray page = "<!DOCTYPE html>\n<html><body><h1>502 Bad Gateway</h1>" +
                            QByteArray(5 << 20, 'x') + "</body></html>";
    // An answer of white space alone counts as empty. In the last case the carriage return and the
    // blank line go, and the fourth line is cut, leaving three.
    const std::vector<std::pair<TransportResponse, QString>> cases{
        {TransportResponse{403, ""}, "The hub refused the code (HTTP 403)"},
        {TransportResponse{401, " \n\t "}, "The hub refused the code (HTTP 401)"},
        {TransportResponse{502, page.toStdString()},
         "The hub answered with an error page (HTTP 502)"},
        {TransportResponse{400, "Code expired.\r\n\nAsk for a new one.\nline 3\nline 4"},
         "Code expired.\nAsk for a new one.\nline 3"},
    };
    open("https://box.lan");
    // One window goes through all the answers, so each error must replace the one before, and the
    // newest request is always calls.back().
    for (const auto& [answer, shown] : cases) {
        dialog->codeField()->setText("ABCD-EFGH");
        dialog->pairButton()->click();
        transport->calls.back()->complete(answer);
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog->errorLine()->text(), shown);
        EXPECT_TRUE(dialog->errorLine()->isVisible());
        EXPECT_EQ(dialog->width(), 460);
        EXPECT_TRUE(dialog->pairButton()->isEnabled());
    }
    EXPECT_TRUE(done.empty());
}

// The hub paired, but the pairing could not be kept: the window stays, and says why.
TEST_F(PairDialogTest, APairingThatCannotBeKeptLeavesTheWindowOpenSayingWhy) {
    // The callback reads this when the request completes, so it can be changed between two
    // attempts.
    storeFailure = "The keyring did not keep the token.";
    open("https://box.lan");
    dialog->codeField()->setText("ABCD-EFGH");
    dialog->pairButton()->click();
    transport->calls[0]->complete(TransportResponse{200, R"({"token":"t","user":"u","hub":"h"})"});
    // The hub did accept the code: the callback ran once, and only the storing failed.
    EXPECT_EQ(done.size(), 1U);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->busy());
    EXPECT_EQ(dialog->errorLine()->text(), "The keyring did not keep the token.");
    EXPECT_TRUE(dialog->errorLine()->isVisible());

    storeFailure.reset(); // a new code, and the keyring works now
    // The code was left in its field, so Pair can be pressed again straight away and makes a
    // second request.
    dialog->pairButton()->click();
    transport->calls[1]->complete(TransportResponse{200, R"({"token":"t","user":"u","hub":"h"})"});
    EXPECT_FALSE(dialog->isVisible());
}

// The window is deleted while its request is under way. The completion must therefore not depend
// on the window, and the pairing still reaches the callback.
TEST_F(PairDialogTest, APairingThatEndsAfterTheWindowClosedStillCompletes) {
    open("https://box.lan");
    dialog->codeField()->setText("ABCD-EFGH");
    dialog->pairButton()->click();
    delete dialog;
    // Keeps TearDown from deleting the window a second time.
    dialog = nullptr;
    transport->calls[0]->complete(TransportResponse{200, R"({"token":"t","user":"u","hub":"h"})"});
    EXPECT_EQ(done.size(), 1U);
}

// Joins the text of every label below the widget, hidden ones too. The fingerprint is not among
// them, since it stands in a text edit.
QString textOf(const QWidget* widget) {
    QString out;
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        out += label->text() + "\n";
    }
    return out;
}

// The certificate the fake hub shows. With replacesPinned set, the window says that the
// certificate has changed, not merely that nobody signed it.
PeerCertificate selfSigned(bool replacesPinned = false) {
    using namespace std::chrono;
    std::string digest;
    for (int i = 0; i < 32; ++i) {
        // Byte i is i * 8, so the digest runs 00, 08, 10 up to F8 (31 * 8 = 248), as in the
        // fingerprint below. From the seventeenth byte on (16 * 8 = 128) a signed char is
        // negative, so this also checks that bytes are printed as unsigned: 80, not FFFFFF80.
        digest += static_cast<char>(i * 8);
    }
    return PeerCertificate{"DER-BYTES",
                           digest,
                           "box.lan",
                           system_clock::time_point(sys_days(2026y / 1 / 2)),
                           system_clock::time_point(sys_days(2028y / 4 / 5)),
                           replacesPinned};
}

// The certificate inside the failure is what leads to the trust step; the message does not appear
// as an error line.
const TransportResult untrusted = TransportFailure{"SSL handshake failed", selfSigned()};

// A certificate nobody vouches for: nothing is paired, the window shows the certificate
// in place of an error, and pairs with the same code once the user trusts it, for that
// one hub.
const QString fingerprint = "00:08:10:18:20:28:30:38:40:48:50:58:60:68:70:78:"
                            "80:88:90:98:A0:A8:B0:B8:C0:C8:D0:D8:E0:E8:F0:F8";

TEST_F(PairDialogTest, AnUntrustedCertificateIsShownAndTrustedOnlyByTheUser) {
    open("https://box.lan:8490");
    dialog->codeField()->setText("ABCD-EFGH");
    dialog->pairButton()->click();
    // Nothing is pinned on the first try, so the transport has only the usual authorities to go
    // by.
    EXPECT_TRUE(transport->calls[0]->request.pinnedCertificate.empty());
    transport->calls[0]->complete(untrusted);
    EXPECT_TRUE(done.empty());
    EXPECT_FALSE(dialog->errorLine()->isVisible());
    ASSERT_TRUE(dialog->trustStep()->isVisible());
    EXPECT_EQ(dialog->fingerprintLine()->toPlainText(), fingerprint);
    EXPECT_TRUE(dialog->fingerprintLine()->isReadOnly());
    EXPECT_TRUE(dialog->fingerprintLine()->textInteractionFlags() & Qt::TextSelectableByMouse);
    const QString shown = textOf(dialog->trustStep());
    EXPECT_TRUE(shown.contains("not signed by an authority this computer trusts"))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains("Issued to box.lan, valid from")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("2026") && shown.contains("2028")) << shown.toStdString();
    // No-break spaces and word joiners hold the command together, so the search text must contain
    // them too.
    EXPECT_TRUE(shown.contains(QString::fromUtf8("openssl\u00A0x509\u00A0-\u2060fingerprint"
                                                 "\u00A0-\u2060sha256")));
    EXPECT_FALSE(dialog->pairButton()->isVisible());
    ASSERT_TRUE(dialog->trustButton()->isVisible());
    // A default button would be pressed by Return anywhere in the window.
    EXPECT_FALSE(dialog->trustButton()->isDefault());

    dialog->trustButton()->click();
    ASSERT_EQ(transport->calls.size(), 2U);
    EXPECT_EQ(transport->calls[1]->request.pinnedCertificate, "DER-BYTES");
    // The same body means that the code is sent again as first typed, without asking for it anew.
    EXPECT_EQ(transport->calls[1]->request.body, transport->calls[0]->request.body);
    transport->calls[1]->complete(TransportResponse{200, R"({"token":"t","user":"u","hub":"h"})"});
    ASSERT_EQ(done.size(), 1U);
    EXPECT_EQ(trustedOnes, std::vector<std::string>{"DER-BYTES"});
}

// Every text of the window, the quiet lines and the error too, holds 4.5:1 on a light
// window and on a dark one.
TEST_F(PairDialogTest, EveryTextIsReadableOnLightAndDarkWindows) {
    // The palette belongs to the whole application, so it is put back at the end for the tests
    // that follow.
    const QPalette before = QApplication::palette();
    for (const bool dark : {false, true}) {
        QPalette palette = before;
        palette.setColor(QPalette::Window, dark ? QColor("#2d2d2d") : QColor("#efefef"));
        palette.setColor(QPalette::WindowText, dark ? QColor("#eeeeee") : QColor("#111111"));
        palette.setColor(QPalette::PlaceholderText, dark ? QColor("#6e6e6e") : QColor("#777777"));
        QApplication::setPalette(palette);
        // Opened only after the palette is set, so the window chooses its colours for this
        // background.
        open("https://box.lan:8490");
        const auto labels = dialog->findChildren<QLabel*>();
        // Makes sure the loop below has labels to measure.
        ASSERT_GT(labels.size(), 5);
        for (const QLabel* label : labels) {
            // Asks each label for its own palette and roles, so a colour adjusted for one label is
            // measured and not the application's default.
            const double ratio = Contrast::ratio(label->palette().color(label->foregroundRole()),
                                                 label->palette().color(label->backgroundRole()));
            EXPECT_GE(ratio, 4.5) << (dark ? "dark: " : "light: ")
                                  << label->text().left(40).toStdString();
        }
    }
    QApplication::setPalette(before);
}

// Every field's label and every button has an access key, and no two share one, in
// each of the three languages.
TEST(PairDialogKeys, EveryFieldAndButtonHasItsOwnAccessKey) {
    for (const char* language : {"en", "pl", "it"}) {
        SCOPED_TRACE(language);
        auto transport = std::make_shared<FakeTransport>();
        // No callback is needed, since nothing is paired here.
        PairRequest request{
            "", "", PairingCall(L10n::init(language, {}), transport, "Morrowlamp · desk", {}, {})};
        // The window is never shown. findChildren returns hidden widgets too, so the keys of the
        // trust step are compared with those of the first step.
        PairDialog window(L10n::init(language, {}), std::move(request));
        std::set<QString> keys;
        int keyed = 0;
        // Takes one text's access key and notes it. An insert that adds nothing means that another
        // text already has the key.
        const auto take = [&](const QString& text) {
            const QKeySequence key = QKeySequence::mnemonic(text);
            // A failed ASSERT leaves only this lambda, not the test. The text then goes uncounted,
            // and the total at the end is wrong as well.
            ASSERT_FALSE(key.isEmpty()) << text.toStdString();
            EXPECT_TRUE(keys.insert(key.toString()).second) << text.toStdString();
            ++keyed;
        };
        for (const QPushButton* button : window.findChildren<QPushButton*>()) {
            take(button->text());
        }
        for (const QLabel* label : window.findChildren<QLabel*>()) {
            // An access key in a label works only through its buddy, the field that gets the
            // focus, so labels without one are passed over.
            if (label->buddy() != nullptr) {
                take(label->text());
                EXPECT_TRUE(qobject_cast<QLineEdit*>(label->buddy()) != nullptr ||
                            label->buddy() == window.fingerprintLine());
            }
        }
        // Three labels with a buddy and four buttons. A new field or button changes this number.
        EXPECT_EQ(keyed, 7); // address, code, Pair, Cancel, Trust and Pair, Copy, fingerprint
    }
}

// Cancel has taken C, so Copy falls back to its first free letter, o. An ampersand in the text is
// doubled to show as itself. Of three texts "ab", the first takes a, the second b, and the third
// is left without a key.
TEST(AccessKeys, WordStartsFirstThenAnyFreeLetterAndAmpersandsShow) {
    EXPECT_EQ(AccessKeys::marked({"Pair", "Cancel", "Trust and Pair", "Copy", "A & B"}),
              (QStringList{"&Pair", "&Cancel", "&Trust and Pair", "C&opy", "&A && B"}));
    EXPECT_EQ(AccessKeys::marked({"ab", "ab", "ab"}), (QStringList{"&ab", "a&b", "ab"}));
}

// The fingerprint is checked against what OpenSSL prints on the hub: it reads as two
// lines of sixteen bytes, and a copy, by selection or by its button, is the one line.
TEST_F(PairDialogTest, TheFingerprintIsShownInTwoLinesAndCopiedAsOne) {
    open("https://box.lan:8490");
    dialog->codeField()->setText("ABCD-EFGH");
    dialog->pairButton()->click();
    transport->calls[0]->complete(untrusted);
    ASSERT_TRUE(dialog->trustStep()->isVisible());
    QPlainTextEdit* shown = dialog->fingerprintLine();
    // A line break in the text itself would make a second block and end up in the copy.
    ASSERT_EQ(shown->document()->blockCount(), 1); // one line of text, wrapped for the eye
    const QTextLayout* layout = shown->document()->firstBlock().layout();
    ASSERT_EQ(layout->lineCount(), 2);
    // Sixteen bytes of two digits and a colon make 16 * 3 = 48 characters, so the first line ends
    // after a colon.
    EXPECT_EQ(layout->lineAt(0).textLength(), 48); // "00:…:78:"
    // Tab must move on to the next widget, not be taken by the text edit.
    EXPECT_TRUE(shown->tabChangesFocus());

    QGuiApplication::clipboard()->clear();
    shown->selectAll();
    shown->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), fingerprint);
    // Emptied again, so that the text left by the first copy cannot pass for the button's.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(dialog->copyButton()->isVisible());
    // Buttons in a dialog are autoDefault unless told otherwise, and would then answer Return
    // while they have the focus.
    EXPECT_FALSE(dialog->copyButton()->autoDefault());
    dialog->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), fingerprint);
    EXPECT_TRUE(transport->calls.size() == 1U); // copying sends nothing
}

// The command in the advice is typed on the hub as it stands: however the advice wraps,
// and in every language, no line breaks inside it.
TEST_F(PairDialogTest, TheCommandInTheAdviceNeverBreaks) {
    open("https://box.lan:8490");
    dialog->codeField()->setText("ABCD-EFGH");
    dialog->pairButton()->click();
    transport->calls[0]->complete(untrusted);
    const auto* advice = dialog->findChild<QLabel*>("advice");
    ASSERT_NE(advice, nullptr);
    // A hyphen is a place where a line may break, so each one is followed by a word joiner
    // (U+2060), and the spaces are no-break spaces.
    const QString glued =
        QString::fromUtf8("openssl\u00A0x509\u00A0-\u2060fingerprint\u00A0-\u2060sha256");
    ASSERT_TRUE(advice->text().contains(glued));
    // The window is fixed in width, so the advice is laid out again in a document of its own, in
    // the same font, where many widths can be tried.
    QTextDocument laid;
    laid.setDefaultFont(advice->font());
    laid.setPlainText(advice->text());
    // An offset in the whole text, used below as a position in the first block, so the advice has
    // to be a single paragraph.
    const int commandAt = static_cast<int>(advice->text().indexOf(glued));
    const int commandWidth = QFontMetrics(advice->font()).horizontalAdvance(glued);
    // Starts a little above the command's own width, as a narrower line could not hold it whole.
    // Steps of 7 pixels move the point where the text before it wraps.
    for (int width = commandWidth + 10; width < commandWidth * 3; width += 7) {
        // Asking for the size afterwards makes the document lay itself out, so the lines read
        // below belong to this width.
        laid.setTextWidth(width);
        (void)laid.size();
        const QTextLayout* lines = laid.firstBlock().layout();
        const QTextLine line = lines->lineForTextPosition(commandAt);
        ASSERT_TRUE(line.isValid());
        // The line that holds the command's first character must also reach past its last one.
        EXPECT_GE(line.textStart() + line.textLength(), commandAt + glued.size())
            << "broken at width " << width;
    }
}

// Trusting takes a deliberate act: a Return meant for the code, pressed again, or one
// on the step itself trusts nothing and sends nothing.
TEST_F(PairDialogTest, ReturnNeverTrustsACertificate) {
    open("https://box.lan:8490");
    dialog->codeField()->setText("ABCD-EFGH");
    dialog->pairButton()->click();
    transport->calls[0]->complete(untrusted);
    ASSERT_TRUE(dialog->trustStep()->isVisible());
    // The focus goes to the fingerprint, away from the button that trusts it.
    EXPECT_EQ(dialog->focusWidget(), dialog->fingerprintLine());
    for (QWidget* target : {static_cast<QWidget*>(dialog->codeField()),
                            static_cast<QWidget*>(dialog->fingerprintLine()),
                            static_cast<QWidget*>(dialog->trustButton())}) {
        // Return and the keypad's Enter are different keys in Qt, and a dialog treats both as a
        // press of its default button.
        for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            QApplication::sendEvent(target, &release);
        }
    }
    // Still the first request alone: the keys neither trusted the certificate nor sent the code
    // again.
    EXPECT_EQ(transport->calls.size(), 1U);
    EXPECT_TRUE(dialog->trustStep()->isVisible());
    EXPECT_TRUE(dialog->isVisible());

    // Space on the button is the deliberate act.
    dialog->trustButton()->setFocus();
    // A button is clicked when Space is let go, so both events are needed.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(dialog->trustButton(), &press);
    QApplication::sendEvent(dialog->trustButton(), &release);
    ASSERT_EQ(transport->calls.size(), 2U);
    EXPECT_EQ(transport->calls[1]->request.pinnedCertificate, "DER-BYTES");
}

TEST_F(PairDialogTest, ACertificateShownForOneAddressIsNotTrustedForAnother) {
    open("https://box.lan:8490");
    dialog->codeField()->setText("ABCD-EFGH");
    dialog->pairButton()->click();
    transport->calls[0]->complete(untrusted);
    ASSERT_TRUE(dialog->trustStep()->isVisible());
    // Editing the address takes the certificate step away and brings Pair back, as the certificate
    // was shown for the old port only.
    dialog->addressField()->setText("https://box.lan:8491");
    EXPECT_FALSE(dialog->trustStep()->isVisible());
    EXPECT_TRUE(dialog->pairButton()->isVisible());
    // Hiding a button does not stop click() from code, so it is the window that must ignore it.
    dialog->trustButton()->click(); // hidden: nothing to trust
    dialog->pairButton()->click();
    // One request more, from Pair alone, and without the certificate shown before.
    ASSERT_EQ(transport->calls.size(), 2U);
    EXPECT_TRUE(transport->calls[1]->request.pinnedCertificate.empty());
}

// A pin is used only when its base address is the one being paired with.
TEST_F(PairDialogTest, TheCertificateTrustedForTheHubIsTrustedAgainWithoutAsking) {
    open("https://box.lan:8490", CertificatePin{"https://box.lan:8490", "KNOWN"});
    dialog->codeField()->setText("ABCD-EFGH");
    dialog->pairButton()->click();
    // The known certificate goes out with the very first request, so no trust step comes between.
    EXPECT_EQ(transport->calls[0]->request.pinnedCertificate, "KNOWN");
    transport->calls[0]->complete(TransportResponse{200, R"({"token":"t","user":"u","hub":"h"})"});
    EXPECT_EQ(trustedOnes, std::vector<std::string>{"KNOWN"});

    // Another hub: its own certificate, nothing trusted for it yet.
    open("https://other.lan", CertificatePin{"https://box.lan:8490", "KNOWN"});
    dialog->codeField()->setText("ABCD-EFGH");
    dialog->pairButton()->click();
    // The transport is the one from the first window, so this window's request is the second call.
    // The pin for box.lan must not be sent to other.lan.
    EXPECT_TRUE(transport->calls[1]->request.pinnedCertificate.empty());
    // The flag on the failure is what selects the "has changed" wording checked below.
    transport->calls[1]->complete(TransportFailure{"SSL handshake failed", selfSigned(true)});
    const QString shown = textOf(dialog->trustStep());
    EXPECT_TRUE(shown.contains("has changed since you paired")) << shown.toStdString();
}

} // namespace
} // namespace morrowlamp
