#pragma once

#include "core/text/l10n.h"
#include "services/dialogs.h"

#include <QDialog>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QProgressBar;

class QScrollArea;

namespace morrowlamp {

class AlertLine;
class LinkButton;

// The pairing window: the hub's address and the one-time code it shows. Pair is
// enabled once the code holds 8 characters (not counting spaces and tabs at its
// ends); the application's answer, good or bad, comes back without blocking the
// window. A hub whose certificate this computer cannot verify is sent nothing: the
// window shows the certificate instead, and pairs once the user trusts it. The window
// asks the application to pair (PairRequest::pair) and makes no call of its own.
class PairDialog : public QDialog {
    Q_OBJECT

public:
    PairDialog(const L10n& text, PairRequest request, QWidget* parent = nullptr);
    ~PairDialog() override;

    // 8 user-perceived characters once spaces and tabs are trimmed from both ends.
    static bool codeReady(const QString& code);

    void pair();
    // Trusts the certificate on show for its hub, and pairs.
    void trust();
    // Asked for again while open: the newer request serves the next try (it knows the
    // hubs paired since), and its address is filled in. A try under way finishes as it
    // began, and what the user typed stays when the request names no address.
    void renew(PairRequest request);

    // For tests and accessibility.
    QLineEdit* addressField() const { return address_; }
    QLineEdit* codeField() const { return code_; }
    QPushButton* pairButton() const { return pairButton_; }
    QLabel* errorLine() const;
    LinkButton* termsLink() const { return terms_; }
    QWidget* trustStep() const { return trustStep_; }
    QPlainTextEdit* fingerprintLine() const { return fingerprint_; }
    QPushButton* copyButton() const { return copyButton_; }
    QPushButton* trustButton() const { return trustButton_; }
    bool busy() const noexcept { return busy_; }

protected:
    // Centred on its screen the first time it shows.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setBusy(bool busy);
    void showError(const QString& message);
    void refresh();
    void showCertificate(const std::string& base, const PeerCertificate& certificate);
    void hideCertificate();
    // As tall as its content, up to the screen's available height; then placed.
    void fit();
    // Centred on the screen at first, and moved back onto it when it grows off it.
    void place();

    L10n text_;
    PairRequest request_;
    QWidget* body_ = nullptr;       // everything but the buttons' row
    QScrollArea* scroll_ = nullptr; // around the body
    QLineEdit* address_ = nullptr;
    QLineEdit* code_ = nullptr;
    AlertLine* error_ = nullptr;
    AlertLine* pairing_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QPushButton* pairButton_ = nullptr;
    LinkButton* terms_ = nullptr;
    QWidget* trustStep_ = nullptr;
    AlertLine* trustHeading_ = nullptr;
    QPlainTextEdit* fingerprint_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QLabel* issued_ = nullptr;
    QPushButton* trustButton_ = nullptr;
    std::optional<CertificatePin> shown_;  // the certificate on show, for its hub
    std::optional<CertificatePin> chosen_; // the one the user trusted here
    bool busy_ = false;
    bool placed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace morrowlamp
