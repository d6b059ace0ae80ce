#pragma once

#include "app/dialogs.h"
#include "core/text/l10n.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QProgressBar;

namespace morrowlamp {

// The pairing window: the hub's address and the one-time code it shows. Pair is
// enabled once the code holds 8 characters (not counting spaces and tabs at its
// ends); the hub's answer, good or bad, comes back without blocking the window.
class PairDialog : public QDialog {
    Q_OBJECT

public:
    PairDialog(const L10n& text, PairRequest request, QWidget* parent = nullptr);
    ~PairDialog() override;

    // 8 user-perceived characters once spaces and tabs are trimmed from both ends.
    static bool codeReady(const QString& code);

    void pair();

    // For tests and accessibility.
    QLineEdit* addressField() const { return address_; }
    QLineEdit* codeField() const { return code_; }
    QPushButton* pairButton() const { return pairButton_; }
    QLabel* errorLine() const { return error_; }
    bool busy() const noexcept { return busy_; }

protected:
    // Centred on its screen the first time it shows.
    void showEvent(QShowEvent* event) override;

private:
    void setBusy(bool busy);
    void showError(const QString& message);
    void refresh();

    L10n text_;
    PairRequest request_;
    QLineEdit* address_ = nullptr;
    QLineEdit* code_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* pairing_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QPushButton* pairButton_ = nullptr;
    bool busy_ = false;
    bool placed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace morrowlamp
