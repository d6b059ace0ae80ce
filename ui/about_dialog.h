#pragma once

#include "services/dialogs.h"

#include <QDialog>

namespace morrowlamp {

class LinkButton;

// About Morrowlamp: the version, the tagline, and the two links (the site, the terms),
// each its own link in the Tab order, so that the keyboard and a screen reader reach
// them; OK closes it.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    AboutDialog(const QString& title, const AboutInfo& info, QWidget* parent = nullptr);

    // For tests and accessibility.
    LinkButton* siteLink() const { return site_; }
    LinkButton* termsLink() const { return terms_; }

private:
    LinkButton* site_ = nullptr;
    LinkButton* terms_ = nullptr;
};

} // namespace morrowlamp
