/*
 * Picks the access keys for a list of button and label texts in one pass, each choice narrowing
 * the next, and sets a button's shortcut from the key marked in its text.
 */
#include "ui/access_keys.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QSet>

namespace morrowlamp {

QStringList AccessKeys::marked(const QStringList& texts) {
    QSet<QString> taken;
    QStringList out;
    for (const QString& text : texts) {
        const auto free = [&](qsizetype at) {
            return text[at].isLetterOrNumber() && !taken.contains(text[at].toLower());
        };
        qsizetype chosen = -1;
        for (qsizetype at = 0; at < text.size() && chosen < 0; ++at) {
            const bool wordStart = at == 0 || !text[at - 1].isLetterOrNumber();
            if (wordStart && free(at)) {
                chosen = at;
            }
        }
        // No word start was free. With "Copy" then "Code", C is taken by the first, so the second
        // becomes "C&ode".
        for (qsizetype at = 0; at < text.size() && chosen < 0; ++at) {
            if (free(at)) {
                chosen = at;
            }
        }
        QString marked;
        for (qsizetype at = 0; at < text.size(); ++at) {
            if (at == chosen) {
                marked += '&';
            }
            // Doubled only while copying, so that `chosen` remains an index into the original
            // text.
            marked += text[at] == '&' ? QStringLiteral("&&") : QString(text[at]);
        }
        if (chosen >= 0) {
            // Kept in lower case, as Alt+C and Alt+c are the same key.
            taken.insert(text[chosen].toLower());
        }
        out.append(marked);
    }
    return out;
}

void AccessKeys::announce(QAbstractButton& button) {
    // The button holds one shortcut: setting it takes the place of the text's own.
    button.setShortcut(QKeySequence::mnemonic(button.text()));
}

} // namespace morrowlamp
