#pragma once

#include <QAbstractButton>
#include <QList>
#include <QStringList>
#include <QWidget>

namespace quillmer {

// One dot per item of the viewer's pager; the current one in the accent colour. Each dot is a
// button of its own (Tab reaches it, Space picks it) whose tooltip is the item's file name; its
// accessible name is its position, so no name is read out unless the pointer asks.
class PagerDots : public QWidget {
    Q_OBJECT
public:
    explicit PagerDots(QWidget* parent = nullptr);

    void setItems(const QStringList& fileNames, int current);
    void setCurrent(int current);
    int count() const { return int(m_dots.size()); }
    QAbstractButton* dot(int position) const { return m_dots.value(position); }

signals:
    void picked(int position);

private:
    QList<QAbstractButton*> m_dots;
    int m_current = 0;
};

} // namespace quillmer
