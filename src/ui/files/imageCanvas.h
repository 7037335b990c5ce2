#pragma once

#include <QImage>
#include <QWidget>

namespace quillmer {

// A picture fitted whole into the widget (aspect kept) on a near-black backdrop.
class ImageCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ImageCanvas(QWidget* parent = nullptr)
        : QWidget(parent)
    {
    }

    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    // Where the picture lands inside `area`.
    static QRectF fittedRect(const QSizeF& imageSize, const QRectF& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};

} // namespace quillmer
