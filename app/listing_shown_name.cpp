/*
 * Turns a name's bytes into bounded, display-only text without control characters.
 */
#include "app/listing_shown_name.h"

#include <QChar>

namespace app {

QString ShownListingName(const std::string& bytes) {
    QString shown = QString::fromStdString(bytes);
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control) c = QChar::ReplacementCharacter;
    }
    if (shown.size() <= kLongestShownName) return shown;
    // Never half of a surrogate pair.
    qsizetype keep = kLongestShownName - 1;
    // With the limit of 200, 199 characters are kept, or 198 when the 199th opens a pair.
    if (shown.at(keep - 1).isHighSurrogate()) --keep;
    return shown.left(keep) + QChar(0x2026);
}

}  // namespace app
