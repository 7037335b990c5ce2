#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmer {

// The process-wide controller of the built-in media viewer: any view asks it to present local
// media files; the root view's host opens the viewer over the main window while it is presented.
// Items and position keep their last values after the viewer closes, until the next present.
// GUI thread only.
class MediaPreviewController : public QObject {
    Q_OBJECT
public:
    struct Item {
        enum class Kind { video, image, unsupported };
        QString path;
        Kind kind = Kind::unsupported;

        // Its identity in the pager is its path.
        const QString& id() const { return path; }
        bool operator==(const Item&) const = default;
    };

    // Lower-case extensions played as video and shown as image; anything else is unsupported.
    static const QSet<QString>& videoExts();
    static const QSet<QString>& imageExts();
    static Item::Kind kindOf(const QString& path);

    static MediaPreviewController& shared();

    bool isPresented() const { return m_presented; }
    const QList<Item>& items() const { return m_items; }
    int index() const { return m_index; }
    // The item at the index, or none when the index lies outside the items.
    std::optional<Item> current() const;

    // Presents the readable files of `paths`, in their order, from the first; files that cannot
    // be read drop out. When none is left nothing changes: an open viewer stays as it is, a
    // closed one stays closed. Presenting while open replaces what is shown. Reads the disk:
    // the application's own views go through MediaPreview::present, which looks at the files off
    // the GUI thread and then calls presentReadable.
    void present(const QStringList& paths);
    // The same for paths already found to be readable files: no disk access.
    void presentReadable(const QStringList& paths);
    // Moves to another item (the pager); positions outside the items are ignored.
    void setIndex(int index);
    void dismiss();

signals:
    // A present replaced the items (the index is 0 again): the viewer shows the new first item,
    // even when it was already at position 0.
    void itemsChanged();
    void indexChanged(int index);
    void presentedChanged(bool presented);

private:
    QList<Item> m_items;
    int m_index = 0;
    bool m_presented = false;
};

} // namespace quillmer
