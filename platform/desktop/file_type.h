#pragma once

#include <QFileInfo>
#include <QIcon>
#include <QMimeType>

#include <memory>
#include <optional>

namespace platform {

// The desktop's type of one local path and the icon theme's icon for it,
// each looked up the first time it is wanted and kept from then on. The
// look-up may read the file's first bytes (when its name does not tell its
// type), so a list of many files pays for it only where it is shown.
class TFileType {
public:
    explicit TFileType(QFileInfo file);

    // The file's MIME type; application/octet-stream for a path that names nothing.
    const QMimeType& MimeType();
    // The theme's icon for MimeType(), then for its generic name, then the
    // file icon of QFileIconProvider; never null.
    const QIcon& Icon();
    bool IconLookedUp() const { return icon_.has_value(); }

private:
    QFileInfo file_;
    std::optional<QMimeType> mime_;
    std::optional<QIcon> icon_;
};

// An icon that draws as type->Icon() and looks that up only when it is first
// drawn, asked for a pixmap, its name or its sizes. Until then it is not null
// and claims the size it is asked for, so a view lays out its rows without the
// look-up: a themed icon is drawn at any size it is asked for.
QIcon DeferredFileIcon(std::shared_ptr<TFileType> type);

}  // namespace platform
