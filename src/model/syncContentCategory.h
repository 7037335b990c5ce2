#pragma once

#include <QString>

#include <optional>

// Rules on the free-text content category of an upload target: empty is long video, "duanshipin"
// and "short" are short video, "duanju", "drama" and "short_drama" are short-drama series (the
// words compared after trimming and lower-casing); any other word is a category of its own.
namespace quillmer::SyncContentCategory {

enum class PreviewShape {
    longVideo, // framed 16:9 landscape
    shortVideo, // framed 9:16 portrait
    drama, // framed 9:16 portrait
};

// "长视频（空）", "短视频（short）", "短剧（DuanJu）", or the trimmed category itself.
QString displayLabel(const std::optional<QString>& category);
// Equal after trimming, case-sensitively and without aliases; absent, empty and blank are equal.
bool categoriesEqual(const std::optional<QString>& a, const std::optional<QString>& b);
// The preview frame for a file of a folder with this category and series flag.
PreviewShape previewShape(const std::optional<QString>& category, bool isDramaSeries);

} // namespace quillmer::SyncContentCategory
