#include "upload/sftpRateSampler.h"

#include <gtest/gtest.h>

namespace quillmer {
namespace {

const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

TEST(SftpRateSamplerTest, TakesASpeedOnlyAfterMoreThanAFifthOfASecondAndMoreBytes)
{
    const QUuid task = QUuid::createUuid();
    SftpRateSampler sampler;
    sampler.start(task, t0, 1000);

    EXPECT_EQ(sampler.sample(task, t0.addMSecs(150), 50'000), std::nullopt); // too soon
    EXPECT_EQ(sampler.sample(task, t0.addMSecs(200), 50'000), std::nullopt); // not more than 0.2 s
    EXPECT_EQ(sampler.sample(task, t0.addMSecs(500), 1000), std::nullopt);   // no growth
    // The sample did not move: the speed spans from the start.
    EXPECT_EQ(sampler.sample(task, t0.addMSecs(500), 101'000), 200'000.0);
    EXPECT_EQ(sampler.sample(task, t0.addMSecs(900), 90'000), std::nullopt); // count went back
    EXPECT_EQ(sampler.sample(task, t0.addMSecs(1500), 201'000), 100'000.0);
}

TEST(SftpRateSamplerTest, AFirstCountWithoutAStartBecomesTheSample)
{
    const QUuid task = QUuid::createUuid();
    SftpRateSampler sampler;
    EXPECT_EQ(sampler.sample(task, t0, 5000), std::nullopt);
    EXPECT_TRUE(sampler.isRunning(task));
    EXPECT_EQ(sampler.sample(task, t0.addSecs(1), 7000), 2000.0);
    sampler.finish(task);
    EXPECT_FALSE(sampler.isRunning(task));
}

} // namespace
} // namespace quillmer
