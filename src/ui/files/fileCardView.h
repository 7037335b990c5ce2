#pragma once

#include "ui/files/fileCardModel.h"

#include <QListView>
#include <QPointer>
#include <QSet>
#include <QTimer>

class QLabel;

namespace quillmer {

class FileBrowserState;
class FileCardDelegate;
class MediaThumbnailLoader;
class PrivacyHover;

// The gallery or the preview wall: cards in adaptive columns over the card model, in rows as tall
// as their tallest card. Only the cards on screen are painted, so only their pictures load.
// Gallery: a click selects (Ctrl toggles, Shift extends over the cards shown; the modifiers come
// from the click), a double click or Return opens, Space previews a file. Wall: a click or Return
// activates a card (a video opens its consumer preview, a folder opens) and never selects. Both:
// the context menu (mouse or menu key) and the arrow keys. In privacy mode the card under the
// pointer shows its name in place (`PrivacyHover`); only the cards whose reveal moves are painted
// again.
class FileCardView : public QListView {
    Q_OBJECT
public:
    FileCardView(FileBrowserState& state, FileCardModel::Mode mode, MediaThumbnailLoader* loader = nullptr,
                 QWidget* parent = nullptr);

    FileCardModel& cardModel() const { return *m_model; }
    FileCardDelegate& delegate() const { return *m_delegate; }
    // The card's rectangle in viewport coordinates, if it is a card of the view.
    std::optional<QRect> cardRect(const QString& path) const;

signals:
    // Gallery: a double click or Return on a card.
    void openRequested(const quillmer::LocalFileEntry& entry);
    // Wall: a click or Return on a card.
    void cardActivated(const quillmer::LocalFileEntry& entry);
    // Gallery: Space on a file.
    void previewRequested(const quillmer::LocalFileEntry& entry);
    void menuRequested(const quillmer::LocalFileEntry& entry, const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    std::optional<LocalFileEntry> entryAt(const QPoint& pos) const;
    std::optional<LocalFileEntry> currentEntry() const;
    void updateColumns();
    void repaintPath(const QString& path);
    void repaintThumbnail(const QString& cacheKey);
    void tickBusy();
    QString toolTipFor(const LocalFileEntry& entry) const;

    FileBrowserState& m_state;
    FileCardModel* m_model = nullptr;
    FileCardDelegate* m_delegate = nullptr;
    PrivacyHover* m_hover = nullptr;
    QPointer<MediaThumbnailLoader> m_loader;
    QString m_currentPath;
    QString m_pressedPath;
    // Cards painted while their picture loads; the busy timer turns their marks.
    QSet<QString> m_loadingPaths;
    QTimer m_busyTimer;
    int m_busyStep = 0;
};

// The gallery or the wall as the browser shows it: the wall's heading ("预览模式 · 短视频
// （点击卡片打开模拟 C 端播放）") above the cards.
class FileCardPane : public QWidget {
    Q_OBJECT
public:
    FileCardPane(FileBrowserState& state, FileCardModel::Mode mode, MediaThumbnailLoader* loader = nullptr,
                 QWidget* parent = nullptr);

    FileCardView& view() const { return *m_view; }
    // The wall's heading; none in the gallery.
    QLabel* heading() const { return m_heading; }

private:
    FileCardView* m_view = nullptr;
    QLabel* m_heading = nullptr;
};

} // namespace quillmer
