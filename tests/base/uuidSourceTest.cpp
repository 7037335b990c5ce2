#include "base/uuidSource.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace quillmer;

// Ids are drawn from a pool of random bytes refilled as it runs out: across several refills every
// one is a distinct random (version 4) UUID of the RFC 4122 variant.
TEST(UuidSource, SystemIdsAreDistinctVersion4Uuids)
{
    QSet<QUuid> seen;
    for (int i = 0; i < 1000; ++i) {
        const QUuid id = UuidSource::system().next();
        ASSERT_FALSE(id.isNull());
        ASSERT_EQ(id.version(), QUuid::Random) << id.toString().toStdString();
        ASSERT_EQ(id.variant(), QUuid::DCE) << id.toString().toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000);
}
