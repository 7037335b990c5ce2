#pragma once

#include <QFont>
#include <QRect>

namespace quillmer {

// An adaptive column rule: as many columns of at least `minimum` points as fit in `available`
// with `spacing` between them, widened up to `maximum` to fill the row.
struct CardColumns {
    int count = 1;
    int width = 0;

    static CardColumns fit(int available, int minimum, int maximum, int spacing);
};

// Where the parts of a gallery card sit: the square holding the centred 120-point thumbnail
// (the upload badge in its top-right corner), two lines of name, the size, and the task cell's
// two lines. Painting and the view's hit tests share it.
struct GalleryCardLayout {
    static constexpr int kThumb = 120;
    static constexpr int kPadding = 8;

    QRect card;
    QRect square;
    QRect thumbnail;
    QRect name;
    QRect size;
    QRect task;

    static int cardHeight(int cardWidth, const QFont& font);
    static GalleryCardLayout of(const QRect& card, const QFont& font);
};

// Where the parts of a preview-wall card sit: the poster of the given aspect across the card's
// width (the upload badge at its bottom-left), two lines of name and a sub-line of up to two.
struct WallCardLayout {
    static constexpr int kPadding = 8;

    QRect card;
    QRect poster;
    QRect name;
    QRect subLine;

    static int cardHeight(int cardWidth, double posterAspect, const QFont& font);
    static WallCardLayout of(const QRect& card, double posterAspect, const QFont& font);
};

} // namespace quillmer
