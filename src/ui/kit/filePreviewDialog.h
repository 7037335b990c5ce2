#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QStringList>

#include <optional>

class QLabel;
class QListWidget;

namespace quillmer {

class AppModel;

// A small look at files the built-in viewer does not show: name, size, kind, a thumbnail when one
// can be made, and "用默认应用打开". One dialog per parent, reused for the next files. With a model
// it follows the privacy setting: names masked, the folder's path with its own name masked.
class FilePreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit FilePreviewDialog(QWidget* parent = nullptr);

    void showFiles(const QStringList& paths);
    // The model whose privacy setting the names and the path follow (none: shown as they are).
    void setModel(AppModel* model);
    const QStringList& paths() const { return m_paths; }

    // Shows the dialog for `paths`, reusing the one `parent` already has.
    static FilePreviewDialog* open(const QStringList& paths, QWidget* parent, AppModel* model = nullptr);

private:
    // What the dialog shows of one file, read off the GUI thread: a file on a mount that stops
    // answering never holds the window.
    struct Facts {
        QString path;
        QString fileName;
        QString directory;
        qint64 size = 0;
        QString kind;
        QString iconName;
        bool video = false;
        std::optional<QImage> thumbnail;
    };
    static Facts read(const QString& path, int maxPixel);
    // Asks for the current file's facts; they are shown when they come back and the file is
    // still the current one.
    void loadCurrent();
    void showCurrent();
    void showNames();
    bool privacyMode() const;

    QStringList m_paths;
    std::optional<Facts> m_current;
    QPointer<AppModel> m_model;
    QMetaObject::Connection m_settingsWatch;
    QListWidget* m_list = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_facts = nullptr;
};

} // namespace quillmer
