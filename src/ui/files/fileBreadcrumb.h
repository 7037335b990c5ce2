#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace quillmer {

class FileBrowserState;

// Where the browser stands: the folder's root button, one button per component of the directory
// shown, and the folder's path at the right.
class FileBreadcrumb : public QWidget {
    Q_OBJECT
public:
    FileBreadcrumb(FileBrowserState& state, QWidget* parent = nullptr);

    QToolButton& rootButton() const { return *m_root; }
    // The component buttons, in order.
    QList<QToolButton*> segments() const { return m_segments; }
    QLabel& pathLabel() const { return *m_path; }

    void refresh();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elidePath();

    FileBrowserState& m_state;
    QHBoxLayout* m_row = nullptr;
    QToolButton* m_root = nullptr;
    QList<QToolButton*> m_segments;
    QList<QWidget*> m_segmentWidgets;
    QLabel* m_path = nullptr;
    QString m_shownFocus;
    QString m_fullPath;
};

} // namespace quillmer
