#include "app/file_list_text_width.h"

#include <QAbstractItemModel>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <optional>
#include <vector>

namespace app {
namespace {

// Two texts alike in advance and in this many last characters end in the same
// glyph: no ligature or joining form reaches further back.
constexpr qsizetype kLastCharacters = 4;

// What the delegate draws around a cell's text: cells alike in it differ in
// width only by their texts'.
struct CellFrame {
    const QAbstractItemDelegate* delegate = nullptr;
    bool check = false;
    bool display = false;
    QSize icon;  // invalid without one
    QFont font;
    bool operator==(const CellFrame&) const = default;
};

struct PlainCell {
    CellFrame frame;
    QString text;
};

// The icon size the view hands its delegate.
QSize DecorationSize(const QTreeView& list) {
    if (list.iconSize().isValid()) return list.iconSize();
    const int side = list.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &list);
    return {side, side};
}

// What the view hands its delegate for every row alike.
struct ViewLook {
    explicit ViewLook(const QTreeView& list) : locale(list.locale()), decorationSize(DecorationSize(list)) {
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
    }
    QLocale locale;
    QSize decorationSize;
};

// True when the text's advance stands for its width as one line, up to its
// last glyph's reach.
bool AdvanceStandsForWidth(const QString& text) {
    if (!text.isEmpty() && text.back().isSpace()) return false;  // a line's trailing blanks take no width
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        const char16_t code = c.unicode();
        return code < 0x20 || (code >= 0x7f && code < 0xa0) || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
}

// The cell as the delegate sees it, when its width follows from its frame and
// its text's advance.
std::optional<PlainCell> PlainCellAt(const QTreeView& list, const QModelIndex& index, const ViewLook& look) {
    const auto* delegate = qobject_cast<const QStyledItemDelegate*>(list.itemDelegateForIndex(index));
    if (delegate == nullptr || index.data(Qt::SizeHintRole).isValid()) return std::nullopt;
    PlainCell cell;
    cell.frame.delegate = delegate;
    cell.frame.check = index.data(Qt::CheckStateRole).isValid();
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.isValid() && !decoration.isNull()) {
        if (decoration.userType() != QMetaType::QIcon) return std::nullopt;
        cell.frame.icon = qvariant_cast<QIcon>(decoration).actualSize(look.decorationSize);
    }
    const QVariant font = index.data(Qt::FontRole);
    cell.frame.font = font.isValid() ? qvariant_cast<QFont>(font).resolve(list.font()) : list.font();
    const QVariant display = index.data(Qt::DisplayRole);
    cell.frame.display = display.isValid() && !display.isNull();
    if (cell.frame.display) cell.text = delegate->displayText(display, look.locale);
    if (!AdvanceStandsForWidth(cell.text)) return std::nullopt;
    return cell;
}

// The rows whose cells share one frame, with their texts' advances.
class FrameRows {
public:
    explicit FrameRows(const CellFrame& frame) : frame_(frame), metrics_(frame.font) {}

    const CellFrame& Frame() const { return frame_; }

    void Add(int row, const QString& text) {
        auto advance = advances_.constFind(text);
        if (advance == advances_.cend()) advance = advances_.insert(text, metrics_.horizontalAdvance(text));
        rows_.push_back({row, *advance, text});
        widest_ = std::max(widest_, *advance);
    }

    // The rows that may be the widest: a last glyph reaches beyond the
    // advance by less than a line's height. Of rows alike in advance and last
    // characters one is enough.
    std::vector<int> Candidates() const {
        const qreal reach = metrics_.height();
        std::vector<const Row*> picked;
        for (const Row& row : rows_) {
            if (row.advance < widest_ - reach) continue;
            const auto alike = [&](const Row* other) {
                return other->advance == row.advance &&
                       QStringView(other->text).right(kLastCharacters) == QStringView(row.text).right(kLastCharacters);
            };
            if (std::none_of(picked.begin(), picked.end(), alike)) picked.push_back(&row);
        }
        std::vector<int> candidates;
        for (const Row* row : picked) candidates.push_back(row->row);
        return candidates;
    }

private:
    struct Row {
        int row;
        qreal advance;
        QString text;
    };

    CellFrame frame_;
    QFontMetricsF metrics_;
    QHash<QString, qreal> advances_;
    std::vector<Row> rows_;
    qreal widest_ = 0;
};

// A top-level row's indentation in the column that holds the tree.
int TreeIndentation(const QTreeView& list, int column) {
    const int treeColumn = list.treePosition() >= 0 ? list.treePosition() : list.header()->logicalIndex(0);
    return column == treeColumn && list.rootIsDecorated() ? list.indentation() : 0;
}

}  // namespace

int ColumnTextWidth(const QTreeView& list, int column) {
    const QAbstractItemView& view = list;  // the size hints are public there
    const QAbstractItemModel* model = list.model();
    const QModelIndex root = list.rootIndex();
    const int rows = model != nullptr ? model->rowCount(root) : 0;
    const int precision = list.header()->resizeContentsPrecision();
    if (precision >= 0 && rows > precision) return view.sizeHintForColumn(column);

    list.ensurePolished();
    const ViewLook look(list);
    const auto delegateWidth = [&](int row) { return view.sizeHintForIndex(model->index(row, column, root)).width(); };
    bool shown = false;
    std::optional<int> widest;
    const auto measured = [&](int width) { widest = std::max(widest.value_or(width), width); };
    std::vector<FrameRows> frames;
    for (int row = 0; row < rows; ++row) {
        if (list.isRowHidden(row, root)) continue;
        shown = true;
        if (list.isFirstColumnSpanned(row, root)) continue;
        const std::optional<PlainCell> cell = PlainCellAt(list, model->index(row, column, root), look);
        if (!cell) {
            measured(delegateWidth(row));
            continue;
        }
        auto frame = std::find_if(frames.begin(), frames.end(),
                                  [&](const FrameRows& rowsAlike) { return rowsAlike.Frame() == cell->frame; });
        if (frame == frames.end()) frame = frames.emplace(frames.end(), cell->frame);
        frame->Add(row, cell->text);
    }
    for (const FrameRows& frame : frames) {
        for (int row : frame.Candidates()) measured(delegateWidth(row));
    }
    if (!shown) return -1;
    return widest ? *widest + TreeIndentation(list, column) : 0;
}

}  // namespace app
