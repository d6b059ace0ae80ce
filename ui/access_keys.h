#pragma once

#include <QString>
#include <QStringList>

namespace morrowlamp {

// Access keys (Alt and a letter) for the texts of one window, chosen afresh in each
// language so that no two clash: each text, in order, takes the first letter of a word
// not yet taken, else any letter or digit not yet taken, else none. Ampersands already
// in a text are doubled, so that they show.
namespace AccessKeys {
QStringList marked(const QStringList& texts);
} // namespace AccessKeys

} // namespace morrowlamp
