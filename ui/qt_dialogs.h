#pragma once

#include "core/text/l10n.h"
#include "services/dialogs.h"
#include "ui/pair_dialog.h"

#include <QPointer>
#include <vector>

namespace morrowlamp {

// Alerts, the About window and the pairing window as Qt Widgets.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(const L10n& text) : text_(text) {}
    // A pairing window still open goes with it.
    ~QtDialogs() override;
    QtDialogs(const QtDialogs&) = delete;
    QtDialogs& operator=(const QtDialogs&) = delete;

    void alert(const std::string& message, const std::string& informative) override;
    int ask(const std::string& message, const std::string& informative,
            const std::vector<std::string>& buttons) override;
    void about(const AboutInfo& info) override;
    void pair(PairRequest request) override;
    void beep() override;

    PairDialog* pairWindow() const { return pairWindow_; }

private:
    L10n text_;
    QPointer<PairDialog> pairWindow_; // the one open, if any
};

} // namespace morrowlamp
