#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;

namespace quillmer {

// A small look at files the built-in viewer does not show: name, size, kind, a thumbnail when one
// can be made, and "用默认应用打开". One dialog per parent, reused for the next files.
class FilePreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit FilePreviewDialog(QWidget* parent = nullptr);

    void showFiles(const QStringList& paths);
    const QStringList& paths() const { return m_paths; }

    // Shows the dialog for `paths`, reusing the one `parent` already has.
    static FilePreviewDialog* open(const QStringList& paths, QWidget* parent);

private:
    void showCurrent();

    QStringList m_paths;
    QListWidget* m_list = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_facts = nullptr;
};

} // namespace quillmer
