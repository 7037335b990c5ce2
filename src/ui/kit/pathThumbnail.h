#pragma once

#include <QString>
#include <QWidget>

namespace quillmer {

class MediaThumbnailLoader;
class PrivacySource;

// The thumbnail of one file in a rounded square: an image decoded as one, a video's frame or the
// desktop's thumbnail, through the shared loader and its cache. While there is no file, a neutral
// tile with a film or picture glyph; in privacy mode the placeholder tile, with its tooltip, and
// nothing is loaded; it follows `privacy` by itself. A click emits clicked().
class PathThumbnail : public QWidget {
    Q_OBJECT
public:
    PathThumbnail(MediaThumbnailLoader& loader, int side, PrivacySource& privacy, QWidget* parent = nullptr);

    void setFile(const QString& path, bool isVideo);
    const QString& path() const { return m_path; }

    QSize sizeHint() const override { return {m_side, m_side}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString cacheKey() const;
    void refreshToolTip();
    void setPrivacy(bool on);

    MediaThumbnailLoader& m_loader;
    int m_side;
    QString m_path;
    bool m_isVideo = true;
    bool m_privacy = false;
};

} // namespace quillmer
