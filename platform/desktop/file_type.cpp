/*
 * Supplies file icons and MIME types on demand. DeferredFileIcon wraps a shared TFileType in an
 * icon engine, and a view can hold and measure the resulting QIcon at no cost. The first paint,
 * pixmap, name or size-list request reaches TFileType::Icon(), which settles the icon theme, asks
 * MimeType() for icon names and caches the result, so later requests reuse it.
 */
#include "platform/desktop/file_type.h"

#include "platform/desktop/shell_info.h"

#include <QFileIconProvider>
#include <QIconEngine>
#include <QMimeDatabase>

#include <utility>

namespace platform {
namespace {

const QMimeDatabase& MimeDatabase() {
    static const QMimeDatabase database;
    return database;
}

// Hands every request to the looked-up icon; only the questions a view asks
// while it lays out its rows are answered without it.
class TDeferredIconEngine final : public QIconEngine {
public:
    explicit TDeferredIconEngine(std::shared_ptr<TFileType> type) : type_(std::move(type)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        type_->Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return type_->IconLookedUp() ? type_->Icon().actualSize(size, mode, state) : size;
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return type_->Icon().pixmap(size, 1.0, mode, state);
    }
    // `size` is in device pixels here.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // Qt's pixmap call wants logical pixels, hence the division: 64 device pixels at scale 2
        // ask for 32 logical ones, which come back as 64 again.
        return type_->Icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return type_->Icon().availableSizes(mode, state);
    }
    QString iconName() override { return type_->Icon().name(); }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("DeferredFileIcon"); }
    // The copy shares the same TFileType, so a look-up done through one copy of the icon serves
    // them all.
    QIconEngine* clone() const override { return new TDeferredIconEngine(type_); }

private:
    std::shared_ptr<TFileType> type_;
};

}  // namespace

TFileType::TFileType(QFileInfo file) : file_(std::move(file)) {}

const QMimeType& TFileType::MimeType() {
    if (!mime_) {
        mime_ = file_.exists() ? MimeDatabase().mimeTypeForFile(file_)
                               : MimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream"));
    }
    return *mime_;
}

const QIcon& TFileType::Icon() {
    if (icon_) return *icon_;
    // Must come before the first fromTheme call, which searches only the theme and paths set by
    // then.
    UseDesktopIconTheme();
    QIcon icon = QIcon::fromTheme(MimeType().iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(MimeType().genericIconName());
    if (icon.isNull()) {
        static const QFileIconProvider provider;
        icon = file_.exists() ? provider.icon(file_) : provider.icon(QFileIconProvider::File);
    }
    // Set only once the whole chain of fallbacks is through; from here on IconLookedUp() is true
    // and actualSize asks the real icon.
    icon_ = std::move(icon);
    return *icon_;
}

QIcon DeferredFileIcon(std::shared_ptr<TFileType> type) {
    return QIcon(new TDeferredIconEngine(std::move(type)));
}

}  // namespace platform
