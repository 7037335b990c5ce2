#pragma once

#include <QWidget>

class QLabel;

namespace quillmer {

// The bar above the task list: where the selected folder's uploads go, and how fresh the
// profile is. Both lines elide; the full texts are their tooltips.
class UploadTargetBar : public QWidget {
    Q_OBJECT
public:
    explicit UploadTargetBar(QWidget* parent = nullptr);

    void setTexts(const QString& target, const QString& hint);
    QString targetText() const { return m_targetText; }
    QString hintText() const { return m_hintText; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QLabel* m_target;
    QLabel* m_hint;
    QString m_targetText;
    QString m_hintText;
};

} // namespace quillmer
