#pragma once

#include "ui/files/localFileKindFilter.h"

#include <QWidget>

class QAbstractButton;
class QAction;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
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
    QPushButton& newFolderButton() const { return *m_newFolder; }
    QPushButton& uploadButton() const { return *m_upload; }
    QPushButton& forceButton() const { return *m_force; }
    QPushButton& trashButton() const { return *m_trash; }
    QAbstractButton* chip(LocalFileKindFilter filter) const;

signals:
    void refreshRequested();
    void newFolderRequested();
    void uploadSelectedRequested(bool force);
    void trashRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintIcons();

    FileBrowserState& m_state;
    QLineEdit* m_search = nullptr;
    QAction* m_searchIcon = nullptr;
    QComboBox* m_sort = nullptr;
    QToolButton* m_modeButtons[3] = {};
    QPushButton* m_refresh = nullptr;
    QPushButton* m_newFolder = nullptr;
    QPushButton* m_upload = nullptr;
    QPushButton* m_force = nullptr;
    QPushButton* m_trash = nullptr;
    QList<QAbstractButton*> m_chips;
};

} // namespace quillmer
