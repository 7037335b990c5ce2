/*
 * Classifies a free-text category and derives a label and a preview shape from the result. Both
 * paths trim the text first and then ask kindOf(), so they agree on which words are aliases.
 * Equality takes another path and compares the trimmed texts themselves.
 */
#include "model/syncContentCategory.h"

#include "base/text.h"

using namespace Qt::StringLiterals;

namespace quillmer::SyncContentCategory {

namespace {

enum class Kind { longVideo, shortVideo, drama, other };

QString trimmed(const std::optional<QString>& category)
{
    return text::trimmed(category.value_or(QString()));
}

// Expects trimmed input: a text of blanks only would miss the empty test and end up as other.
Kind kindOf(const QString& trimmedCategory)
{
    if (trimmedCategory.isEmpty())
        return Kind::longVideo;
    // The lower-cased copy serves matching only; the label keeps the spelling given, so " Short "
    // is shown as 短视频（Short）.
    const QString word = trimmedCategory.toLower();
    if (word == u"duanshipin" || word == u"short")
        return Kind::shortVideo;
    if (word == u"duanju" || word == u"drama" || word == u"short_drama")
        return Kind::drama;
    return Kind::other;
}

} // namespace

QString displayLabel(const std::optional<QString>& category)
{
    const QString t = trimmed(category);
    switch (kindOf(t)) {
    case Kind::longVideo:
        return u"长视频（空）"_s;
    case Kind::shortVideo:
        return u"短视频（"_s + t + u'）';
    case Kind::drama:
        return u"短剧（"_s + t + u'）';
    case Kind::other:
        break;
    }
    return t;
}

bool categoriesEqual(const std::optional<QString>& a, const std::optional<QString>& b)
{
    // Aliases stay different here: "short" and "duanshipin" share a kind but do not compare equal.
    return trimmed(a) == trimmed(b);
}

PreviewShape previewShape(const std::optional<QString>& category, bool isDramaSeries)
{
    // The series flag outranks the category, so even a folder marked "short" gets the drama shape.
    if (isDramaSeries)
        return PreviewShape::drama;
    switch (kindOf(trimmed(category))) {
    case Kind::shortVideo:
        return PreviewShape::shortVideo;
    case Kind::drama:
        return PreviewShape::drama;
    case Kind::longVideo:
    case Kind::other:
        break;
    }
    return PreviewShape::longVideo;
}

} // namespace quillmer::SyncContentCategory
