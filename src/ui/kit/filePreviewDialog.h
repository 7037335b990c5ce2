#pragma once

#include "ui/kit/privacyPaint.h"

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QStringList>

#include <optional>

class QLabel;
class QListWidget;

namespace quillmer {

class PrivacySource;

// A small look at files the built-in viewer does not show: name, size, kind, a thumbnail when one
// can be made, and "用默认应用打开". One dialog per parent, reused for the next files. With a
// privacy source it follows privacy mode: names and the folder's path masked, no picture of the
// file; without one (no user's settings to read) they are shown as they are.
class FilePreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit FilePreviewDialog(QWidget* parent = nullptr);

    void showFiles(const QStringList& paths);
    // Where the names and the path learn whether privacy mode is on (none: shown as they are).
    void setPrivacy(const PrivacySource* privacy);
    const QStringList& paths() const { return m_paths; }

    // Shows the dialog for `paths`, reusing the one `parent` already has.
    static FilePreviewDialog* open(const QStringList& paths, QWidget* parent, const PrivacySource* privacy = nullptr);

private:
    // What the dialog shows of one file, read off the GUI thread: a file on a mount that stops
    // answering never holds the window, and the dialog says it does not answer.
    struct Facts {
        QString path;
        QString fileName;
        QString directory;
        qint64 size = 0;
        QString kind;
        QString iconName;
        bool video = false;
        std::optional<QImage> thumbnail;
        // False while its look is late or never ran: only the names above are known.
        bool answered = true;
    };
    static Facts read(const QString& path, int maxPixel);
    // Asks for the current file's facts, unless a look at it is under way; they are shown when
    // they come back and the file is still the current one. A look that is late shows that the
    // file does not answer until its facts come.
    void loadCurrent();
    bool isCurrent(const QString& path) const;
    void showLate(const QString& path);
    void showCurrent();
    void showNames();
    // A name or path of the user's as the dialog shows it.
    PrivacyShown nameShown(const QString& name) const;
    PrivacyShown pathShown(const QString& path) const;

    QStringList m_paths;
    std::optional<Facts> m_current;
    // Paths whose look is under way, with whether it was told late.
    QHash<QString, bool> m_looking;
    QPointer<const PrivacySource> m_privacy;
    QMetaObject::Connection m_privacyWatch;
    QListWidget* m_list = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_facts = nullptr;
};

} // namespace quillmer
