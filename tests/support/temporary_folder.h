#pragma once

#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

namespace testsupport {

// A QTemporaryDir (in the temporary directory, "Dravik-XXXXXX") that is
// removed by bytes when it goes: Qt's own removal reads each name as UTF-8
// and leaves behind every file whose name is not, with its folders. Removed
// also when the test fails, as the object goes with the test's scope.
class TemporaryFolder : public QTemporaryDir {
public:
    TemporaryFolder() { setAutoRemove(false); }
    ~TemporaryFolder() {
        if (!isValid()) return;
        std::error_code ignored;  // a folder that is gone already is fine
        std::filesystem::remove_all(QFile::encodeName(path()).toStdString(), ignored);
    }

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
};

}  // namespace testsupport
