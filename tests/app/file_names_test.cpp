// Names that are not ASCII, and names whose bytes are not UTF-8 at all, in
// the file list: listed readably, sent under their own bytes.
#include "app/file_list.h"
#include "tests/app/window_fixture.h"

#include <QTreeWidget>

#include <fstream>

namespace {

using apptest::WindowTest;

class FileNamesTest : public WindowTest {
protected:
    // Made with the name's raw bytes: Qt's own file calls would change
    // bytes that are not UTF-8.
    std::string MakeRawFile(const std::string& name, const std::string& bytes) {
        const std::string path = PathOf("") + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    QTreeWidgetItem* Row(int i) { return form->ListView1->topLevelItem(i); }
};

TEST_F(FileNamesTest, ANameThatIsNotUtf8IsListedReadablyAndKeepsItsBytes) {
    const std::string latin1 = "r\xE9sum\xE9.txt";
    const std::string utf8 = "caf\xC3\xA9.bin";
    const std::vector<std::string> paths = {MakeRawFile(latin1, "four"), MakeRawFile(utf8, "xy"),
                                            PathOf("") + "/gone-\xFF"};
    app::TForm1& window = Open(paths);
    EXPECT_EQ(Row(0)->text(0), QString::fromUtf8("r\uFFFDsum\uFFFD.txt")) << "every bad byte shows, none is dropped";
    EXPECT_EQ(Row(0)->text(1), "4 bytes");
    EXPECT_FALSE(Row(0)->text(2).isEmpty());
    EXPECT_EQ(Row(0)->checkState(0), Qt::Checked) << "its extension still counts";
    EXPECT_EQ(Row(1)->text(0), QString::fromUtf8("caf\u00E9.bin"));
    EXPECT_TRUE(Row(2)->text(1).isEmpty()) << "a missing one is still rejected";
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File not found: gone-\xEF\xBF\xBD");

    const settings::TExtensionList txt{".txt"};
    const app::FileEntry raw = app::DescribeArgument(paths[0], txt);
    EXPECT_FALSE(raw.rejected);
    EXPECT_EQ(raw.path, paths[0]);
    EXPECT_EQ(raw.remoteName, latin1) << "the server gets the name's own bytes";
    EXPECT_EQ(raw.size, 4);
    EXPECT_EQ(app::DescribeArgument(paths[1], txt).remoteName, utf8);
}

}  // namespace
