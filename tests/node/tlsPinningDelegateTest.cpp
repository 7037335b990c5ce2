#include "node/pinRefusals.h"
#include "node/tlsPinningDelegate.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace quillmer;

TEST(TLSPinningDelegate, AdmitsOnlyThePinnedLeaf)
{
    const QByteArray leaf = "leaf certificate DER";
    const QString fingerprint = TLSPinningDelegate::sha256Hex(leaf);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(fingerprint).hasMatch());

    TLSPinningDelegate pins;
    EXPECT_TRUE(pins.acceptsServerChain({}));
    EXPECT_TRUE(pins.acceptsServerChain({"anything"}));

    pins.pinIfUnset(fingerprint.toUpper());
    EXPECT_EQ(pins.pinnedFingerprintHex(), fingerprint);
    pins.pinIfUnset(TLSPinningDelegate::sha256Hex("other"));
    EXPECT_EQ(pins.pinnedFingerprintHex(), fingerprint) << "a pin is learned only once";

    EXPECT_TRUE(pins.acceptsServerChain({leaf, "issuer"}));
    EXPECT_FALSE(pins.acceptsServerChain({"issuer", leaf})) << "only the leaf counts";
    EXPECT_FALSE(pins.acceptsServerChain({}));
    EXPECT_FALSE(pins.acceptsFingerprint(std::nullopt));
}

// A session's refusals are kept per HTTPS base, its host and port (443 when it names none): a
// base of another port is another base, a plain base is never one, and the plain base of a host
// counts as refused while any HTTPS base of that host is.
TEST(PinRefusals, KeepsEachHttpsBaseByHostAndPort)
{
    PinRefusals refusals;
    refusals.record(QStringLiteral("https://node.example"));
    refusals.record(QStringLiteral(" https://node.example:8443/ "));
    refusals.record(QStringLiteral("http://plain.example:8444"));

    const struct {
        const char* base;
        bool refused;
        bool hostRefused;
    } cases[] = {
        {"https://node.example:443", true, true},
        {"HTTPS://NODE.EXAMPLE", true, true},
        {"https://node.example:8443", true, true},
        {"https://node.example:9443", false, true},
        {"http://node.example:444", false, true},
        {"http://plain.example:8444", false, false},
        {"https://plain.example:8443", false, false},
        {"https://other.example", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(refusals.isRefused(QString::fromLatin1(c.base)), c.refused);
        EXPECT_EQ(refusals.refusesHostOf(QString::fromLatin1(c.base)), c.hostRefused);
    }

    // Pinned again on one port, the host stays refused on the other.
    refusals.lift(QStringLiteral("https://node.example"));
    EXPECT_FALSE(refusals.isRefused(QStringLiteral("https://node.example")));
    EXPECT_TRUE(refusals.isRefused(QStringLiteral("https://node.example:8443")));
    EXPECT_TRUE(refusals.refusesHostOf(QStringLiteral("http://node.example:8444")));
    refusals.lift(QStringLiteral("https://node.example:8443"));
    EXPECT_FALSE(refusals.refusesHostOf(QStringLiteral("http://node.example:8444")));
}
