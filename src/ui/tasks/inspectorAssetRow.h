#pragma once

#include "ui/kit/taskRowText.h"
#include "ui/kit/uiTone.h"

#include <QFrame>

class QCheckBox;
class QLabel;
class QToolButton;

namespace quillmer {

class PrivacyRedactedName;
class PrivacySource;
class MediaThumbnailLoader;
class PathThumbnail;

// One file of a task in the side panel: tick box, thumbnail, kind and state, name, size, path and
// the file buttons ("预览", "文件管理器", and "修改封面" in the cover row). It shows what it is
// given and reports what the user does; the panel talks to the model.
class InspectorAssetRow : public QFrame {
    Q_OBJECT
public:
    enum class Kind { video, cover };

    struct Values {
        QString name;
        QString path;
        qint64 size = 0;
        QString statusText;
        UiTone::Role tone = UiTone::Role::secondary;
        bool checked = false;
    };

    InspectorAssetRow(Kind kind, MediaThumbnailLoader& loader, PrivacySource& privacy, QWidget* parent = nullptr);

    void setValues(const Values& values);
    Kind kind() const { return m_kind; }
    QCheckBox* checkBox() const { return m_check; }
    QToolButton* previewButton() const { return m_preview; }
    QToolButton* revealButton() const { return m_reveal; }
    // Only in the cover row.
    QToolButton* changeCoverButton() const { return m_changeCover; }
    const Values& values() const { return m_values; }

signals:
    void checkToggled(bool checked);
    void previewRequested();
    void revealRequested();
    void changeCoverRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    Kind m_kind;
    Values m_values;
    QCheckBox* m_check = nullptr;
    PathThumbnail* m_thumb = nullptr;
    QLabel* m_kindLabel = nullptr;
    QLabel* m_status = nullptr;
    PrivacyRedactedName* m_name = nullptr;
    QLabel* m_size = nullptr;
    PrivacyRedactedName* m_path = nullptr;
    QToolButton* m_preview = nullptr;
    QToolButton* m_reveal = nullptr;
    QToolButton* m_changeCover = nullptr;
};

} // namespace quillmer
