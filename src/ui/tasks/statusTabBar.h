#pragma once

#include <QTabBar>

namespace quillmer {

// The workspace's status tabs, sharing the row equally: each tab paints its label (semibold when
// selected) with its count beside it in a smaller face (the accent colour
// when selected, secondary otherwise) and a 2-pixel accent underline under the selected tab, on a
// faint tint of the text colour. The tab's text stays "<label>  <count>" for screen readers and
// tool tips; the painting reads the label and the count kept beside it.
class StatusTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit StatusTabBar(QWidget* parent = nullptr);

    int addStatusTab(const QString& label);
    void setCount(int index, int count);

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Parts {
        QString label;
        int count = 0;
    };
    Parts partsOf(int index) const;
};

} // namespace quillmer
