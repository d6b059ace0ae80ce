#include "ui/pair_dialog.h"

#include "ui/access_keys.h"
#include "ui/alert_line.h"
#include "ui/contrast.h"
#include "ui/link_button.h"
#include "ui/q_string.h"

#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextOption>
#include <QUrl>
#include <QVBoxLayout>

namespace morrowlamp {

namespace {

QLabel* wrapped(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The command as it stands in the advice, glued so that a line never breaks inside it:
// no-break spaces, and a word joiner after each hyphen. Only shown, never copied: the
// label is not selectable.
const QString fingerprintCommand = QStringLiteral("openssl x509 -fingerprint -sha256");

QString keptWhole(QString text, const QString& command) {
    QString glued = command;
    glued.replace(QChar(' '), QChar(0x00A0));
    glued.replace(QStringLiteral("-"), QStringLiteral("-\u2060"));
    return text.replace(command, glued);
}

// In the palette's placeholder colour, as far as that stays readable on the window.
void quiet(QLabel* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     Contrast::readable(palette.color(QPalette::PlaceholderText),
                                        palette.color(QPalette::Window)));
    label->setPalette(palette);
}

// Smaller and quieter than the rest.
void secondary(QLabel* label) {
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    quiet(label);
}

} // namespace

PairDialog::PairDialog(const L10n& text, PairRequest request, QWidget* parent)
    : QDialog(parent), text_(text), request_(std::move(request)) {
    setWindowTitle("Morrowlamp");
    setAttribute(Qt::WA_DeleteOnClose);

    // A small form: the window follows its content (an error line makes it taller) and
    // is not for the user to resize, up to the screen's height: past that, as with large
    // fonts, the content scrolls and the buttons stay in sight (see fit).
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(14);
    outer->setContentsMargins(0, 0, 0, 22);
    body_ = new QWidget(this);
    body_->installEventFilter(this);
    auto* layout = new QVBoxLayout(body_);
    layout->setSpacing(14);
    layout->setContentsMargins(22, 22, 22, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(body_);
    outer->addWidget(scroll_);

    auto* heading = wrapped(q(text_.t("Pair Morrowlamp with your hub")), this);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.4);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    // The form's width; the layout keeps the window at its width and content's height.
    heading->setMinimumWidth(460 - 2 * 22);
    layout->addWidget(heading);
    layout->addWidget(wrapped(q(text_.t("On the hub's page: Settings, Your account, Add an app. "
                                        "Type its address and the code it shows.")),
                              this));

    auto* form = new QFormLayout;
    address_ = new QLineEdit(q(request_.address), this);
    address_->setPlaceholderText("https://hub.example.lan:8490");
    code_ = new QLineEdit(this);
    code_->setPlaceholderText("XXXX-XXXX");
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(QFont().pointSizeF() * 1.2);
    code_->setFont(mono);
    // Access keys for the whole window, chosen at once so that none clash in any
    // language: the two fields' labels, the buttons, the fingerprint's label.
    const QStringList keyed =
        AccessKeys::marked({q(text_.t("The hub's address")), q(text_.t("Code")), q(text_.t("Pair")),
                            q(text_.t("Cancel")), q(text_.t("Trust and Pair")), q(text_.t("Copy")),
                            q(text_.t("SHA-256 fingerprint"))});
    form->addRow(keyed[0], address_);
    form->addRow(keyed[1], code_);
    layout->addLayout(form);
    // The typing starts where something is missing: the code, when the address is known.
    (request_.address.empty() ? address_ : code_)->setFocus();

    auto* note = wrapped(q(text_.t("The app only reads the fleet. Plans and changes stay in the "
                                   "browser, with your own login.")),
                         this);
    secondary(note);
    layout->addWidget(note);

    // Our own texts only: the link is the terms page; nothing from the hub is here. The
    // link is a widget of its own, which Tab reaches and a screen reader names; the
    // words before it, short in every language, stay on one line beside it.
    auto* accept = new QLabel(q(text_.t("By pairing, you accept the")), this);
    accept->setTextFormat(Qt::PlainText);
    secondary(accept);
    terms_ =
        new LinkButton(q(text_.t("terms of use and licence")), QUrl(q(text_.termsURL())), this);
    QFont small = terms_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    terms_->setFont(small);
    auto* termsRow = new QHBoxLayout;
    termsRow->setSpacing(4);
    termsRow->addWidget(accept);
    termsRow->addWidget(terms_);
    termsRow->addStretch(1);
    layout->addLayout(termsRow);

    // The trust step, in place of the error line when the hub's certificate cannot be
    // verified.
    trustStep_ = new QWidget(this);
    auto* trustLayout = new QVBoxLayout(trustStep_);
    trustLayout->setContentsMargins(0, 0, 0, 0);
    trustLayout->setSpacing(8);
    // Said to a screen reader as the step comes into view.
    trustHeading_ = new AlertLine(trustStep_);
    QFont bold = trustHeading_->font();
    bold.setBold(true);
    trustHeading_->setFont(bold);
    trustLayout->addWidget(trustHeading_);
    auto* fingerprintLabel = new QLabel(keyed[6], trustStep_);
    fingerprintLabel->setWordWrap(true);
    fingerprintLabel->setTextFormat(Qt::PlainText);
    trustLayout->addWidget(fingerprintLabel);
    // Read-only text, so that it is in the Tab order and a screen reader can read it
    // character by character; shown as two lines of sixteen bytes, as the lines wrap,
    // so that a copy is the one line OpenSSL prints.
    fingerprint_ = new QPlainTextEdit(trustStep_);
    fingerprint_->setReadOnly(true);
    fingerprint_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    fingerprint_->setTabChangesFocus(true);
    fingerprint_->setFocusPolicy(Qt::StrongFocus); // where the trust step takes the typing
    fingerprint_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    fingerprint_->setFrameShape(QFrame::NoFrame);
    fingerprint_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    fingerprint_->setWordWrapMode(QTextOption::WrapAnywhere);
    fingerprint_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fingerprint_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fingerprint_->document()->setDocumentMargin(0);
    fingerprint_->viewport()->setAutoFillBackground(false);
    {
        const QFontMetrics metrics(fingerprint_->font());
        // Sixteen bytes a line, "00:" each: the seventeenth wraps.
        fingerprint_->setFixedSize(metrics.horizontalAdvance(QString(48, '0')) + 2,
                                   metrics.lineSpacing() * 2 + 2);
    }
    fingerprintLabel->setBuddy(fingerprint_);
    copyButton_ = new QPushButton(keyed[5], trustStep_);
    copyButton_->setAutoDefault(false);
    AccessKeys::announce(*copyButton_);
    connect(copyButton_, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(fingerprint_->toPlainText()); });
    auto* fingerprintRow = new QHBoxLayout();
    fingerprintRow->addWidget(fingerprint_);
    fingerprintRow->addWidget(copyButton_, 0, Qt::AlignTop);
    fingerprintRow->addStretch(1);
    trustLayout->addLayout(fingerprintRow);
    issued_ = wrapped(QString(), trustStep_);
    trustLayout->addWidget(issued_);
    auto* advice = wrapped(keptWhole(q(text_.t("Compare it with the fingerprint the hub shows, "
                                               "or with what openssl x509 -fingerprint -sha256 "
                                               "prints on the hub's machine. Trust it only if "
                                               "they are the same.")),
                                     fingerprintCommand),
                           trustStep_);
    advice->setObjectName("advice");
    secondary(advice);
    trustLayout->addWidget(advice);
    trustStep_->hide();
    layout->addWidget(trustStep_);

    error_ = new AlertLine(this);
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText,
                 Contrast::readable(QColor(220, 38, 38), red.color(QPalette::Window)));
    error_->setPalette(red);
    layout->addWidget(error_);

    auto* row = new QHBoxLayout;
    spinner_ = new QProgressBar(this);
    spinner_->setRange(0, 0); // an endless busy bar
    spinner_->setMaximumWidth(48);
    spinner_->setTextVisible(false);
    spinner_->setAccessibleName(q(text_.t("Pairing…")));
    pairing_ = new AlertLine(this);
    quiet(pairing_);
    row->addWidget(spinner_);
    row->addWidget(pairing_);
    row->addStretch();
    auto* cancel = new QPushButton(keyed[3], this);
    pairButton_ = new QPushButton(keyed[2], this);
    pairButton_->setDefault(true);
    pairButton_->setAutoDefault(true);
    trustButton_ = new QPushButton(keyed[4], this);
    // Never taken by Return, even with the focus on it: a click or Space.
    trustButton_->setAutoDefault(false);
    trustButton_->hide();
    for (QPushButton* button : {cancel, pairButton_, trustButton_}) {
        AccessKeys::announce(*button);
    }
    row->addWidget(cancel);
    row->addWidget(pairButton_);
    row->addWidget(trustButton_);
    row->setContentsMargins(22, 0, 22, 0);
    outer->addLayout(row);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject); // Escape as well
    connect(pairButton_, &QPushButton::clicked, this, &PairDialog::pair);
    connect(trustButton_, &QPushButton::clicked, this, &PairDialog::trust);
    connect(code_, &QLineEdit::textChanged, this, &PairDialog::refresh);
    // The certificate on show is for the address it came from.
    connect(address_, &QLineEdit::textChanged, this, &PairDialog::hideCertificate);
    setBusy(false);
}

PairDialog::~PairDialog() {
    *alive_ = false;
}

QLabel* PairDialog::errorLine() const {
    return error_;
}

bool PairDialog::codeReady(const QString& code) {
    qsizetype start = 0;
    qsizetype end = code.size();
    while (start < end && (code[start] == ' ' || code[start] == '\t')) {
        ++start;
    }
    while (end > start && (code[end - 1] == ' ' || code[end - 1] == '\t')) {
        --end;
    }
    const QString trimmed = code.mid(start, end - start);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    int count = 0;
    while (graphemes.toNextBoundary() != -1) {
        ++count;
    }
    return count >= 8;
}

void PairDialog::renew(PairRequest request) {
    if (busy_) {
        return;
    }
    request_ = std::move(request);
    if (!request_.address.empty() && address_->text() != q(request_.address)) {
        address_->setText(q(request_.address));
        code_->clear();
        code_->setFocus();
    }
}

void PairDialog::refresh() {
    pairButton_->setEnabled(!busy_ && codeReady(code_->text()));
    trustButton_->setEnabled(pairButton_->isEnabled());
}

void PairDialog::showCertificate(const std::string& base, const PeerCertificate& certificate) {
    shown_ = CertificatePin{base, certificate.der};
    const QString heading =
        q(text_.t(certificate.replacesPinned
                      ? "The hub's certificate has changed since you paired, and no authority "
                        "this computer trusts has signed the new one."
                      : "This hub's certificate is not signed by an authority this computer "
                        "trusts."));
    // As OpenSSL prints it; the field wraps it for reading.
    fingerprint_->setPlainText(q(CertificatePin::fingerprintText(certificate.sha256)));
    const QLocale locale(q(text_.lang()));
    const auto day = [&locale](std::chrono::system_clock::time_point at) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch());
        return locale
            .toString(QDateTime::fromMSecsSinceEpoch(ms.count()).date(), QLocale::LongFormat)
            .toStdString();
    };
    issued_->setText(q(text_.t("Issued to {name}, valid from {from} until {until}.",
                               {{"name", certificate.issuedTo},
                                {"from", day(certificate.validFrom)},
                                {"until", day(certificate.validUntil)}})));
    showError(QString());
    trustStep_->show();
    trustHeading_->say(heading);
    pairButton_->hide();
    trustButton_->show();
    // Trust on first use holds only when trusting is a deliberate act: no button is the
    // default here, so a second Return in the code field sends nothing, and the typing
    // moves to the fingerprint the user is to compare.
    pairButton_->setDefault(false);
    fingerprint_->setFocus(Qt::OtherFocusReason);
}

void PairDialog::hideCertificate() {
    if (!shown_) {
        return;
    }
    shown_.reset();
    trustStep_->hide();
    trustButton_->hide();
    pairButton_->show();
    pairButton_->setDefault(true);
}

void PairDialog::trust() {
    if (busy_ || !shown_) {
        return;
    }
    chosen_ = shown_;
    hideCertificate();
    pair();
}

void PairDialog::setBusy(bool busy) {
    busy_ = busy;
    spinner_->setVisible(busy);
    pairing_->say(busy ? q(text_.t("Pairing…")) : QString());
    refresh();
}

void PairDialog::showError(const QString& message) {
    error_->say(message); // plain text: hub text shows as written
}

void PairDialog::pair() {
    if (busy_ || !codeReady(code_->text())) {
        return;
    }
    setBusy(true);
    showError(QString());
    const std::weak_ptr<bool> alive = alive_;
    request_.pair(address_->text().toStdString(), code_->text().toStdString(), chosen_,
                  [this, alive](const PairRequest::Outcome& outcome) {
                      if (alive.expired() || !*alive.lock()) {
                          return; // closed meanwhile: the pairing completed without it
                      }
                      setBusy(false);
                      if (outcome.untrusted) {
                          showCertificate(outcome.untrusted->hub, outcome.untrusted->certificate);
                      } else if (outcome.failure) {
                          showError(q(*outcome.failure));
                      } else {
                          accept();
                      }
                  });
}

bool PairDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == body_ && event->type() == QEvent::LayoutRequest) {
        // The body's layout has taken the change (a step or a line shown) by now: it sees
        // the event before the filters do.
        fit();
    }
    return QDialog::eventFilter(watched, event);
}

void PairDialog::fit() {
    const QScreen* shown = screen();
    const int width = body_->minimumSizeHint().width();
    const int content =
        body_->hasHeightForWidth() ? body_->heightForWidth(width) : body_->sizeHint().height();
    const int rest = layout()->contentsMargins().top() + layout()->contentsMargins().bottom() +
                     layout()->spacing() + layout()->itemAt(1)->sizeHint().height();
    int height = content + rest;
    int scrollBar = 0;
    if (shown != nullptr) {
        // The frame's own height: the window manager's title bar, once it is known.
        const int frame = isVisible() ? frameGeometry().height() - geometry().height() : 0;
        const int room = shown->availableGeometry().height() - frame;
        if (height > room) {
            height = room;
            scrollBar = scroll_->verticalScrollBar()->sizeHint().width();
        }
    }
    setFixedSize(width + scrollBar, height);
    place();
}

void PairDialog::place() {
    // Wayland leaves a window's place to the compositor, which centres a dialog without
    // a parent or keeps it where it likes: a move() would do nothing.
    const QScreen* shown = screen();
    if (!isVisible() || shown == nullptr ||
        QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return;
    }
    const QRect available = shown->availableGeometry();
    // Centred the first time; after, only when it no longer fits where it is.
    if (!placed_ || !available.contains(frameGeometry())) {
        placed_ = true;
        move(available.center() -
             QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
}

void PairDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fit();
}

} // namespace morrowlamp
