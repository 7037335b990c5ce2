#include "upload/sftpRateSampler.h"

#include <gtest/gtest.h>

namespace quillmer {
namespace {

constexpr double t0 = 0.0; // keeps the 0.2 s boundary exact in binary floating point

TEST(SftpRateSamplerTest, TakesASpeedOnlyAfterMoreThanAFifthOfASecondAndMoreBytes)
{
    const QUuid task = QUuid::createUuid();
    SftpRateSampler sampler;
    sampler.start(task, t0, 1000);

    EXPECT_EQ(sampler.sample(task, t0 + 0.15, 50'000), std::nullopt); // too soon
    EXPECT_EQ(sampler.sample(task, t0 + 0.2, 50'000), std::nullopt); // not more than 0.2 s
    EXPECT_EQ(sampler.sample(task, t0 + 0.5, 1000), std::nullopt); // no growth
    // The sample did not move: the speed spans from the start.
    EXPECT_EQ(sampler.sample(task, t0 + 0.5, 101'000), 200'000.0);
    EXPECT_EQ(sampler.sample(task, t0 + 0.9, 90'000), std::nullopt); // count went back
    EXPECT_EQ(sampler.sample(task, t0 + 1.5, 201'000), 100'000.0);
}

TEST(SftpRateSamplerTest, AFirstCountWithoutAStartBecomesTheSample)
{
    const QUuid task = QUuid::createUuid();
    SftpRateSampler sampler;
    EXPECT_EQ(sampler.sample(task, t0, 5000), std::nullopt);
    EXPECT_TRUE(sampler.isRunning(task));
    EXPECT_EQ(sampler.sample(task, t0 + 1.0, 7000), 2000.0);
    sampler.finish(task);
    EXPECT_FALSE(sampler.isRunning(task));
}

} // namespace
} // namespace quillmer
