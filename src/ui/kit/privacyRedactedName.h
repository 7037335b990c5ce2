#pragma once

#include "ui/kit/elidedLabel.h"

#include <QPointer>

namespace quillmer {

class AppModel;
class PrivacySource;

// The one label that shows a user's file name, folder name or path. While privacy mode is on it
// shows the masked form until the pointer rests on it: then the real one shows in place, and it
// is the tooltip; its accessible name and description stay masked (a screen reader would pass
// them on). Plain text, at most `lineLimit` lines, the last one elided; font and weight are the
// widget's. It reads privacy mode from its `PrivacySource` and follows every change of it, so a
// screen built with it needs no privacy flag of its own.
class PrivacyRedactedName : public ElidedLabel {
    Q_OBJECT
public:
    enum class Kind {
        // A file's name: the masked form keeps only the extension.
        name,
        // A folder's name or a series title: masked whole, a dot in it being the user's.
        folder,
        // A file's path: each component masked, the directories' too.
        path,
        // A folder's path: each component masked whole.
        folderPath,
    };

    PrivacyRedactedName(AppModel& model, const QString& name, int lineLimit = 1, QWidget* parent = nullptr,
                        Kind kind = Kind::name);
    PrivacyRedactedName(const PrivacySource& source, Kind kind = Kind::name, QWidget* parent = nullptr);

    const QString& name() const { return m_name; }
    void setName(const QString& name);
    // A text of the client's own where a name would stand ("任务详情" before a task is known):
    // never masked.
    void setPlainText(const QString& text);
    // Texts of the client's own on either side of the name, in the same line ("inbox " before a
    // path): never masked.
    void setAffixes(const QString& before, const QString& after = QString());
    bool isHovering() const { return ElidedLabel::isHovering(); }

    // A name is set through setName() only.
    void setText(const QString&) = delete;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refresh();

    QPointer<const PrivacySource> m_source;
    Kind m_kind;
    QString m_name;
    QString m_before;
    QString m_after;
    bool m_plain = false;
};

} // namespace quillmer
