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
