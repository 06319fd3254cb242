#include "app/file_list_text_width.h"

#include <QHeaderView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Names of every kind a file list meets: scripts shaped and joined, fallback
// fonts, last glyphs that reach out (in italics) or form a ligature, blanks
// and line breaks the delegate treats apart, one far too long.
const QStringList kNames = {
    QStringLiteral("file_001.bin"),
    QStringLiteral("file_002.bin"),
    QStringLiteral("AVAVA Tf"),
    QStringLiteral("wifi"),
    QStringLiteral("jjjf"),
    QStringLiteral("\u0422\u0430\u0431\u043b\u0438\u0446\u0430.xls"),
    QStringLiteral("\u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb"),
    QStringLiteral("\u0645\u0631\u062d\u0628\u0627"),
    QStringLiteral("\u05e9\u05dc\u05d5\u05dd.doc"),
    QStringLiteral("photo \U0001F600"),
    QStringLiteral("trailing blanks    "),
    QStringLiteral("two\nlines that are long"),
    QStringLiteral("tab\there"),
    QStringLiteral("%1.txt").arg(QString(120, u'W')),
    QString(),
};

// The view's own measure, which asks the delegate about every row (public through its base).
int ViewsOwnWidth(const QTreeView& list, int column) {
    return static_cast<const QAbstractItemView&>(list).sizeHintForColumn(column);
}

struct ListCase {
    const char* what;
    std::function<void(QTreeWidget&)> shape;
};

// A file list's rows: files with a tick, folders without, rejected entries
// without size or date, texts repeated down the Size and Date columns.
void FillRows(QTreeWidget& list) {
    QPixmap square(16, 16);
    square.fill(Qt::darkCyan);
    const QIcon icon(square);
    for (int i = 0; i < kNames.size(); ++i) {
        auto* item = new QTreeWidgetItem(&list);
        item->setText(0, kNames[i]);
        item->setIcon(0, icon);
        if (i % 5 != 3) item->setCheckState(0, Qt::Unchecked);  // a folder has no tick
        if (i % 7 == 6) continue;                                // a rejected entry shows no size or date
        item->setText(1, i % 5 == 3 ? QStringLiteral("48213 in 412 files") : QString::number(8192 + i % 3));
        item->setText(2, i % 2 ? QStringLiteral("12/21/26 9:40:12 AM") : QStringLiteral("3/9/24"));
    }
}

TEST(FileListTextWidthTest, EqualsTheViewsOwnMeasure) {
    const std::vector<ListCase> cases = {
        {"the window's list", [](QTreeWidget& list) {
             list.setRootIsDecorated(false);
             list.setIconSize(QSize(16, 16));
         }},
        {"a tree's first column and the style's icon size", [](QTreeWidget&) {}},
        {"italics, where a last glyph that reaches out makes the widest row", [](QTreeWidget& list) {
             QFont font = list.font();
             font.setItalic(true);
             font.setPointSize(20);
             list.setFont(font);
             list.clear();
             for (const char* name : {"Wi", "Mf", "an"}) new QTreeWidgetItem(&list, {QString::fromLatin1(name)});
         }},
        {"a row in bold, one hidden", [](QTreeWidget& list) {
             QFont bold = list.font();
             bold.setBold(true);
             list.topLevelItem(4)->setFont(0, bold);
             list.topLevelItem(4)->setFont(1, bold);
             list.topLevelItem(13)->setHidden(true);
         }},
        {"a pixmap and a size of a row's own", [](QTreeWidget& list) {
             QPixmap wide(40, 10);
             wide.fill(Qt::red);
             list.topLevelItem(2)->setData(0, Qt::DecorationRole, wide);
             list.topLevelItem(5)->setSizeHint(2, QSize(300, 20));
         }},
        {"many rows alike", [](QTreeWidget& list) {
             for (int i = 0; i < 200; ++i) {
                 auto* item = new QTreeWidgetItem(&list);
                 item->setText(0, QStringLiteral("file_%1.bin").arg(i, 3, 10, QChar(u'0')));
                 item->setCheckState(0, Qt::Unchecked);
                 item->setText(1, QStringLiteral("8192"));
             }
         }},
        {"more rows than the header measures", [](QTreeWidget& list) { list.header()->setResizeContentsPrecision(3); }},
    };
    for (const ListCase& listCase : cases) {
        QTreeWidget list;
        list.setColumnCount(4);  // the last column is left empty
        FillRows(list);
        listCase.shape(list);
        list.resize(400, 300);
        list.show();
        for (int column = 0; column < list.columnCount(); ++column) {
            EXPECT_EQ(app::ColumnTextWidth(list, column), ViewsOwnWidth(list, column))
                << listCase.what << ", column " << column;
        }
    }
}

// The delegate is asked about the rows that may be the widest, not about every row.
TEST(FileListTextWidthTest, AsksTheDelegateAboutFewRows) {
    class CountingDelegate final : public QStyledItemDelegate {
    public:
        using QStyledItemDelegate::QStyledItemDelegate;
        QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
            ++asked;
            return QStyledItemDelegate::sizeHint(option, index);
        }
        mutable int asked = 0;
    };
    QTreeWidget list;
    list.setColumnCount(3);
    FillRows(list);
    for (int i = 0; i < 300; ++i) {
        auto* item = new QTreeWidgetItem(&list, {QStringLiteral("file_%1.bin").arg(i, 3, 10, QChar(u'0')),
                                                 QStringLiteral("8192"), QStringLiteral("12/21/26 9:40:12 AM")});
        item->setCheckState(0, Qt::Unchecked);
    }
    auto* delegate = new CountingDelegate(&list);
    list.setItemDelegate(delegate);
    for (int column = 0; column < list.columnCount(); ++column) app::ColumnTextWidth(list, column);
    EXPECT_LT(delegate->asked, 30) << "of " << 3 * list.topLevelItemCount() << " cells";
}

TEST(FileListTextWidthTest, AListWithoutShownRowsNeedsNothing) {
    QTreeWidget list;
    list.setColumnCount(2);
    EXPECT_EQ(app::ColumnTextWidth(list, 0), -1);
    (new QTreeWidgetItem(&list, {QStringLiteral("hidden")}))->setHidden(true);
    EXPECT_EQ(app::ColumnTextWidth(list, 0), ViewsOwnWidth(list, 0));
}

}  // namespace
