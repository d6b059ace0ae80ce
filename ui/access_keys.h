#pragma once

#include <QString>
#include <QStringList>

class QAbstractButton;

namespace morrowlamp {

// Access keys (Alt and a letter) for the texts of one window, chosen afresh in each
// language so that no two clash: each text, in order, takes the first letter of a word
// not yet taken, else any letter or digit not yet taken, else none. Ampersands already
// in a text are doubled, so that they show.
namespace AccessKeys {
QStringList marked(const QStringList& texts);
// Makes the access key in the button's text its shortcut as well, so that assistive
// technology hears of it: Qt tells a screen reader a button's shortcut, never the key
// marked in its text. The key works as before, once.
void announce(QAbstractButton& button);
} // namespace AccessKeys

} // namespace morrowlamp
