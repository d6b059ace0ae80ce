/*
 * Lays out the window from top to bottom in the constructor: name, version, tagline, site link,
 * legal text beside the terms link, then OK. Two helpers make the centred labels and rows. The
 * widgets are children of the dialog, which deletes them, so the two link pointers it keeps own
 * nothing. Each link opens its own page; the dialog itself only acts on OK.
 */
#include "ui/about_dialog.h"

#include "ui/access_keys.h"
#include "ui/link_button.h"
#include "ui/q_string.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace morrowlamp {

namespace {

QLabel* centred(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// One or more widgets side by side, centred.
QHBoxLayout* centredRow(std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (auto* widget : widgets) {
        row->addWidget(widget);
    }
    row->addStretch(1);
    return row;
}

} // namespace

AboutDialog::AboutDialog(const QString& title, const AboutInfo& info, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 16);
    // The window takes the size its layout asks for and cannot be resized, so it follows the
    // length of the texts.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* name = centred("Morrowlamp", this);
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    name->setFont(big);
    name->setMinimumWidth(320); // the window's width: the tagline on one line
    layout->addWidget(name);
    layout->addWidget(centred(q(info.version), this));
    layout->addSpacing(8);
    layout->addWidget(centred(q(info.tagline), this));
    site_ = new LinkButton(q(info.siteHost), QUrl(q(info.siteURL)), this);
    layout->addLayout(centredRow({site_}));
    terms_ = new LinkButton(q(info.terms), QUrl(q(info.termsURL)), this);
    // Not wrapped, unlike the centred labels, so that it stays beside the terms link.
    auto* legal = new QLabel(q(info.legal), this);
    legal->setTextFormat(Qt::PlainText);
    layout->addLayout(centredRow({legal, terms_}));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // OK is the default: it only closes the window.
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setDefault(true);
    // Qt's own "OK" has no access key; a desktop's theme (KDE's) may give one already.
    if (QKeySequence::mnemonic(ok->text()).isEmpty()) {
        // One text in, one out: "OK" comes back as "&OK", which makes the key Alt+O.
        ok->setText(AccessKeys::marked({ok->text()}).value(0));
    }
    // Only once the text is final: setText would replace the shortcut.
    AccessKeys::announce(*ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    ok->setFocus();
}

} // namespace morrowlamp
