#include "base/naturalOrder.h"

#include <gtest/gtest.h>

using namespace quillmer;

// Run by CTest under the environment's locale and again under LANG=C.UTF-8 and zh_CN.UTF-8:
// the order must not depend on it.
TEST(NaturalOrder, SortsNumbersByValueAndLettersWithoutCase)
{
    // Where Han characters go among Latin letters is the locale's own business; within each
    // script numbers go by value.
    QStringList paths = {"/m/ep10.mp4", "/m/Ep2.mp4", "/m/ep1.mp4", "/m/b/x.mp4", "/m/A/x.mp4"};
    NaturalOrder().sort(paths);
    EXPECT_EQ(paths, (QStringList{"/m/A/x.mp4", "/m/b/x.mp4", "/m/ep1.mp4", "/m/Ep2.mp4", "/m/ep10.mp4"}));
    QStringList episodes = {"/m/第10集.mp4", "/m/第2集.mp4", "/m/第1集.mp4"};
    NaturalOrder().sort(episodes);
    EXPECT_EQ(episodes, (QStringList{"/m/第1集.mp4", "/m/第2集.mp4", "/m/第10集.mp4"}));
}

TEST(NaturalOrder, KeepsNamesThatCompareEqualInTheirOrder)
{
    QStringList names = {"Cover.jpg", "cover.jpg", "COVER.jpg"};
    NaturalOrder().sort(names);
    EXPECT_EQ(names, (QStringList{"Cover.jpg", "cover.jpg", "COVER.jpg"}));
    EXPECT_LT(NaturalOrder().compare("cover2.jpg", "cover10.jpg"), 0);
}
