/*
 * Derives the accessible description from the row's current tick on each request, so no copy goes
 * stale.
 */
#include "app/file_row.h"

namespace app {

QVariant TFileRow::data(int column, int role) const {
    // A row the user cannot tick gets neither text.
    if (role != Qt::AccessibleDescriptionRole || column != 0 || !(flags() & Qt::ItemIsUserCheckable))
        return QTreeWidgetItem::data(column, role);
    return QString::fromLatin1(checkState(0) == Qt::Checked ? kTicked : kUnticked);
}

}  // namespace app
