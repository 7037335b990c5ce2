#pragma once

#include "ui/files/localFileKindFilter.h"

#include <QWidget>

class QAbstractButton;
class QAction;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QToolButton;

namespace quillmer {

class FileBrowserState;

// The browser's toolbar: search, sort, display mode, refresh, new folder and (with a selection)
// upload, forced re-upload and Trash; below, one chip per kind with the shown directory's count.
class FileBrowserToolbar : public QWidget {
    Q_OBJECT
public:
    FileBrowserToolbar(FileBrowserState& state, QWidget* parent = nullptr);

    // Modes whose views the host supplies; the others' buttons are disabled.
    void setModesAvailable(bool gallery, bool preview);
    void refresh();

    QLineEdit& searchField() const { return *m_search; }
    QComboBox& sortPicker() const { return *m_sort; }
    QToolButton& newFolderButton() const { return *m_newFolder; }
    QToolButton& uploadButton() const { return *m_upload; }
    QToolButton& forceButton() const { return *m_force; }
    QToolButton& trashButton() const { return *m_trash; }
    QAbstractButton* chip(LocalFileKindFilter filter) const;

    // Whether the action buttons show their labels (they shrink to icons, with the label as
    // tooltip and accessible name, when the pane is too narrow for the whole row).
    bool showsLabels() const;

signals:
    void refreshRequested();
    void newFolderRequested();
    void uploadSelectedRequested(bool force);
    void trashRequested();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintIcons();
    void fitLabels();

    FileBrowserState& m_state;
    QLineEdit* m_search = nullptr;
    QAction* m_searchIcon = nullptr;
    QComboBox* m_sort = nullptr;
    QToolButton* m_modeButtons[3] = {};
    QToolButton* m_refresh = nullptr;
    QToolButton* m_newFolder = nullptr;
    QToolButton* m_upload = nullptr;
    QToolButton* m_force = nullptr;
    QToolButton* m_trash = nullptr;
    QList<QAbstractButton*> m_chips;
    QHBoxLayout* m_row = nullptr;
};

} // namespace quillmer
