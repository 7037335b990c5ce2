/*
 * Checks how a free-text sync category becomes a display label, an equality result and a preview
 * shape. The label and the shape ignore case and know aliases, while equality only trims, so two
 * words of the same kind can still compare as different.
 */
#include "model/syncContentCategory.h"

#include "jsonFixture.h"

#include <gtest/gtest.h>

using namespace quillmer;
namespace category = quillmer::SyncContentCategory;
using category::PreviewShape;

namespace {

// A null pointer stands for an absent category, an empty string for one that is present but empty.
std::optional<QString> opt(const char* s)
{
    if (!s)
        return std::nullopt;
    return QString::fromUtf8(s);
}

} // namespace

// Short and duanshipin are one kind; duanju, drama and short_drama are another. Other words are
// shown trimmed with no kind in front, so "short drama" with a space matches no alias.
TEST(SyncContentCategory, DisplayLabelNamesTheKindAndKeepsTheWordAsGiven)
{
    struct Case {
        const char* category;
        const char* label;
    } cases[] = {
        {nullptr, "长视频（空）"},
        {"", "长视频（空）"},
        {"  \n", "长视频（空）"},
        {" Short ", "短视频（Short）"},
        {"duanshipin", "短视频（duanshipin）"},
        {"DuanJu", "短剧（DuanJu）"},
        {"drama\t", "短剧（drama）"},
        {"SHORT_DRAMA", "短剧（SHORT_DRAMA）"},
        {"  documentary ", "documentary"},
        {"short drama", "short drama"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(category::displayLabel(opt(c.category)), QString::fromUtf8(c.label)) << c.label;
}

TEST(SyncContentCategory, EqualityTrimsButKeepsCaseAndHasNoAliases)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {nullptr, "", true},         {nullptr, "  ", true},      {"duanju\n", "duanju", true},
        {"DUANJU", "duanju", false}, {"duanju", "drama", false}, {"short", "Short", false},
        {"short", nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(category::categoriesEqual(opt(c.a), opt(c.b)), c.equal);
        EXPECT_EQ(category::categoriesEqual(opt(c.b), opt(c.a)), c.equal);
    }
}

// The flag wins over the word: short with the flag set gives drama. Without it the aliases decide,
// and unknown or empty words give longVideo.
TEST(SyncContentCategory, PreviewShapeFollowsTheSeriesFlagFirst)
{
    struct Case {
        const char* category;
        bool series;
        PreviewShape shape;
    } cases[] = {
        {"short", true, PreviewShape::drama},
        {"short", false, PreviewShape::shortVideo},
        {" DuanShiPin ", false, PreviewShape::shortVideo},
        {"Drama", false, PreviewShape::drama},
        {"short_drama", false, PreviewShape::drama},
        {"", false, PreviewShape::longVideo},
        {nullptr, true, PreviewShape::drama},
        {"documentary", false, PreviewShape::longVideo},
    };
    for (const auto& c : cases)
        EXPECT_EQ(category::previewShape(opt(c.category), c.series), c.shape) << (c.category ? c.category : "<none>");
}
