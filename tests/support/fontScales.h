#pragma once

#include <QApplication>
#include <QFont>
#include <QString>

namespace quillmer::test {

// A desktop font size the screens are rendered and checked at: the usual size and 1.25 and 1.5
// times it (what a larger desktop font or a scaled one gives).
struct FontScale {
    double factor;
    const char* name; // "100", "125", "150": the part of a screen file's name
};

inline constexpr FontScale fontScales[] = {{1.0, "100"}, {1.25, "125"}, {1.5, "150"}};

// The application's font at `scale` times its usual size while this object lives; views made
// meanwhile take it.
class LargerFont {
public:
    explicit LargerFont(const FontScale& scale)
        : m_saved(QApplication::font())
    {
        QFont font = m_saved;
        font.setPointSizeF(m_saved.pointSizeF() * scale.factor);
        QApplication::setFont(font);
    }
    ~LargerFont() { QApplication::setFont(m_saved); }
    LargerFont(const LargerFont&) = delete;
    LargerFont& operator=(const LargerFont&) = delete;

private:
    const QFont m_saved;
};

// The file name of a render of `view` at a font size in a palette ("tasks-list-font-125-light").
// Every combination is checked; the usual size is kept in both palettes and the larger ones in
// the light palette, which is enough to look at.
inline QString fontScaleShot(const QString& view, const FontScale& scale, bool dark)
{
    return view + QStringLiteral("-font-") + QLatin1String(scale.name) + (dark ? u"-dark" : u"-light");
}
inline bool keepsFontScaleShot(const FontScale& scale, bool dark)
{
    return scale.factor == 1.0 || !dark;
}

} // namespace quillmer::test
