#pragma once

#include "ui/kit/taskRowText.h"
#include "ui/kit/uiTone.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace quillmer {

class PrivacyRedactedName;
class PrivacySource;

// One file of the detail sheet's assets section: the kind ("视频", "封面"), then the name with
// its state and size, and the path below.
class DetailAssetRow : public QWidget {
    Q_OBJECT
public:
    struct Values {
        QString name;
        QString statusText;
        UiTone::Role tone = UiTone::Role::secondary;
        qint64 size = 0;
        std::optional<QString> path;
    };

    DetailAssetRow(const QString& kind, PrivacySource& privacy, QWidget* parent = nullptr);
    void setValues(const Values& values);
    // "" when the size is not shown (below one byte).
    QString sizeText() const;
    bool showsPath() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    Values m_values;
    PrivacyRedactedName* m_name = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_size = nullptr;
    PrivacyRedactedName* m_path = nullptr;
};

} // namespace quillmer
