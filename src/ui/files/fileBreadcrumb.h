#pragma once

#include <QWidget>

class QHBoxLayout;
class QToolButton;

namespace quillmer {

class FileBrowserState;
class PrivacyRedactedName;

// Where the browser stands: the folder's root button, one button per component of the directory
// shown, and the folder's path at the right. Every one of them is a user's name: the buttons are
// labelled through `PrivacyPaint` and the path is a `PrivacyRedactedName`, and all follow the
// browser's privacy source themselves.
class FileBreadcrumb : public QWidget {
    Q_OBJECT
public:
    FileBreadcrumb(FileBrowserState& state, QWidget* parent = nullptr);

    QToolButton& rootButton() const { return *m_root; }
    // The component buttons, in order.
    QList<QToolButton*> segments() const { return m_segments; }
    PrivacyRedactedName& pathLabel() const { return *m_path; }

    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    // The buttons' texts, tooltips and accessible descriptions as privacy mode shows them now.
    void labelButtons();

    FileBrowserState& m_state;
    QHBoxLayout* m_row = nullptr;
    QToolButton* m_root = nullptr;
    QList<QToolButton*> m_segments;
    QList<QWidget*> m_segmentWidgets;
    PrivacyRedactedName* m_path = nullptr;
    QString m_shownFocus;
    // The directory names of the segments, in order.
    QStringList m_parts;
};

} // namespace quillmer
