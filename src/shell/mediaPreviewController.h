#pragma once

#include <QObject>
#include <QStringList>

namespace quillmer {

// The process-wide controller of the built-in media viewer: any view asks it to present local
// media files; the root view's host opens the viewer over the main window while it is presented.
class MediaPreviewController : public QObject {
    Q_OBJECT
public:
    static MediaPreviewController& shared();

    bool isPresented() const { return m_presented; }
    const QStringList& items() const { return m_items; }
    int currentIndex() const { return m_index; }

    // Presents `paths` starting at `index`; an empty list presents nothing.
    void present(const QStringList& paths, int index = 0);
    void dismiss();

signals:
    void presentedChanged(bool presented);

private:
    QStringList m_items;
    int m_index = 0;
    bool m_presented = false;
};

} // namespace quillmer
