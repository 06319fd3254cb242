#pragma once

class QTreeView;

namespace app {

// The width a column of a flat list needs for its rows: the same number as
// list.sizeHintForColumn(column), for a fraction of its cost on a long list.
//
// The view has its delegate lay out and shape every row's text. The
// delegate's width for a row is the width of what surrounds the text (check
// box, icon, margins, all alike for rows with the same check box, icon size
// and font) plus the text's width as one line: the text's advance and what
// its last glyph reaches beyond it. So each row's text is only measured with
// the font's metrics, once per distinct text, and the delegate is asked just
// about the rows whose advance comes within a line's height of the widest
// among the rows that look alike (rows alike in advance and last characters
// once). Rows whose text the metrics cannot stand for (several lines, trailing
// blanks, tabs), with a size of their own, a decoration other than an icon or a
// delegate of another kind are asked about one by one.
//
// -1 when the list shows no rows. Hidden rows count for nothing. The list's
// rows have no children and no persistent editors. A list with more rows
// than its header's resizeContentsPrecision() is left to the view, which then
// measures a sample of its rows only.
int ColumnTextWidth(const QTreeView& list, int column);

}  // namespace app
