/*
 * Tests the two steps that come before talking to a node. TicketInfo is built from a ticket
 * response and the profile it was requested for, then tells whether it is still usable and still
 * fits a profile. ControlPlaneBases turns a ticket and a profile into an ordered list of base
 * URLs, and adapts a node's capabilities to a given base. Time comes from a VirtualClock moved by
 * hand, so expiry limits are tested at their exact edge without waiting.
 */
#include "api/uploadTicketResponse.h"
#include "model/syncProfile.h"
#include "node/nodeCapabilities.h"
#include "upload/controlPlaneBases.h"
#include "upload/directUnavailable.h"
#include "upload/ticketInfo.h"
#include "virtualClock.h"

#include <gtest/gtest.h>

using namespace quillmer;
using quillmer::test::VirtualClock;

namespace {

// Sets just the three fields that make up a ticket's target; the rest of the profile keeps its
// defaults.
SyncProfile profileFor(std::optional<qint64> nodePk, const QString& incoming, std::optional<QString> category)
{
    SyncProfile profile;
    profile.upload.collector_node_pk = nodePk;
    profile.upload.incoming_rel_path = incoming;
    profile.upload.category = std::move(category);
    return profile;
}

UploadTicketResponse responseExpiring(std::optional<QString> expiresAt)
{
    UploadTicketResponse response;
    response.ticket = QStringLiteral("T-1");
    response.expires_at = std::move(expiresAt);
    return response;
}

} // namespace

TEST(TicketInfo, IsUsableUntilSixtySecondsBeforeItsExpiry)
{
    VirtualClock clock;
    const SyncProfile profile = profileFor(7, QStringLiteral("in"), std::nullopt);
    // Qt::ISODate writes whole seconds, dropping any fraction. Even so, 61 s ahead leaves more
    // than the 60 s margin, while 60 s ahead never does.
    const QString in61 = clock.now().addSecs(61).toString(Qt::ISODate);
    const QString in60 = clock.now().addSecs(60).toString(Qt::ISODate);
    EXPECT_TRUE(TicketInfo::fromResponse(responseExpiring(in61), profile, clock).isUsable(clock));
    EXPECT_FALSE(TicketInfo::fromResponse(responseExpiring(in60), profile, clock).isUsable(clock));
}

TEST(TicketInfo, WithoutAReadableExpiryLivesJustUnderAnHour)
{
    VirtualClock clock;
    const SyncProfile profile = profileFor(7, QStringLiteral("in"), std::nullopt);
    // Two hours ahead but written with milliseconds, this text counts as unreadable. The ticket
    // then gets the same limit as one with no expiry at all, not the two hours.
    const QString fractional = clock.now().addSecs(7200).toString(Qt::ISODateWithMs);
    for (const std::optional<QString>& expiry : {std::optional<QString>(), std::optional<QString>(fractional)}) {
        // Each case needs its own clock, since advancing it would age the ticket of the next case.
        VirtualClock local;
        const TicketInfo ticket = TicketInfo::fromResponse(responseExpiring(expiry), profile, local);
        EXPECT_FALSE(ticket.expiresAt.has_value());
        // The limit is 3600 s and excludes the end: usable at 3599.5 s, no longer at 3600 s. Both
        // steps are exact in binary floating point.
        local.advance(3599.5);
        EXPECT_TRUE(ticket.isUsable(local));
        local.advance(0.5);
        EXPECT_FALSE(ticket.isUsable(local));
    }
}

TEST(TicketInfo, FitsOnlyTheTargetItWasRequestedFor)
{
    VirtualClock clock;
    const TicketInfo ticket = TicketInfo::fromResponse(
        responseExpiring(std::nullopt), profileFor(7, QStringLiteral("in/a"), QStringLiteral(" duanju ")), clock);
    // The category is stored trimmed, so padding in a profile does not make a ticket look foreign.
    EXPECT_EQ(ticket.requestedCategory, QStringLiteral("duanju"));
    struct Case {
        const char* name;
        SyncProfile profile;
        bool fits;
    };
    // Each row that must not fit differs from the ticket's target in one field only, so a
    // comparison that is left out shows up as one named failure.
    const Case cases[] = {
        {"same target, category padded differently", profileFor(7, QStringLiteral("in/a"), QStringLiteral("duanju")),
         true},
        {"other incoming path", profileFor(7, QStringLiteral("in/b"), QStringLiteral("duanju")), false},
        {"other node", profileFor(8, QStringLiteral("in/a"), QStringLiteral("duanju")), false},
        {"no node", profileFor(std::nullopt, QStringLiteral("in/a"), QStringLiteral("duanju")), false},
        {"other category", profileFor(7, QStringLiteral("in/a"), QStringLiteral("duanshipin")), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ticket.fits(c.profile), c.fits) << c.name;
}

TEST(TicketInfo, AResponseWithoutATicketIsIncomplete)
{
    VirtualClock clock;
    UploadTicketResponse response;
    response.ticket = QString();
    try {
        TicketInfo::fromResponse(response, profileFor(1, QStringLiteral("in"), std::nullopt), clock);
        // Reached only if fromResponse throws nothing.
        FAIL();
    } catch (const DirectUnavailable& error) {
        EXPECT_EQ(error.description(), QStringLiteral("upload-ticket 响应不完整"));
    }
}

TEST(ControlPlaneBases, CleanedControlURLAndItsCapabilitiesTwinGiveOneBasePlusThePlainFallback)
{
    // Three spellings lead to the same base: the plain URL, the capabilities URL with spaces, a
    // capital V1 and a closing slash, and the profile's padded URL. Once cleaned they merge into
    // one entry. The fall-back follows it with http and the next port, 8443 + 1 = 8444.
    TicketInfo ticket;
    ticket.controlURL = QStringLiteral("https://node.example:8443");
    ticket.capabilitiesURL = QStringLiteral(" https://node.example:8443/V1/mac-inbox/capabilities/ ");
    SyncProfile profile;
    profile.upload.control_url = QStringLiteral("  https://node.example:8443/ ");
    EXPECT_EQ(
        ControlPlaneBases::resolve(ticket, profile),
        (QList<QString>{QStringLiteral("https://node.example:8443"), QStringLiteral("http://node.example:8444")}));

    // Without a port the https default 443 is the starting point, so the fall-back uses 444. It is
    // read with last() because it comes after the https base.
    TicketInfo portless;
    portless.controlURL = QStringLiteral("https://node.example");
    EXPECT_EQ(ControlPlaneBases::resolve(portless, SyncProfile()).last(), QStringLiteral("http://node.example:444"));

    // An IPv6 host keeps its brackets, so the fall-back is still a usable URL.
    TicketInfo loopback6;
    loopback6.controlURL = QStringLiteral("https://[::1]:8443");
    EXPECT_EQ(ControlPlaneBases::resolve(loopback6, SyncProfile()).last(), QStringLiteral("http://[::1]:8444"));
}

TEST(ControlPlaneBases, OnlyControlEndpointsCountAndHttp2OnesComeFirst)
{
    TicketInfo ticket;
    // The quic entry with no second value and the http2 entry marked "transport" are left out.
    // "CONTROL" qualifies its entry whatever the letter case, and an http2 entry qualifies without
    // any mark. c:3 then moves ahead of b:2, although it is listed later.
    ticket.endpoints = {
        {QStringLiteral("quic"), QString(), QStringLiteral("http://a:1")},
        {QStringLiteral("mgmt"), QStringLiteral("CONTROL"), QStringLiteral("http://b:2")},
        {QStringLiteral("http2"), QString(), QStringLiteral("http://c:3")},
        {QStringLiteral("http2"), QStringLiteral("transport"), QStringLiteral("http://d:4")},
    };
    SyncProfile profile;
    // The profile's addresses come after the ticket's: e:5 loses its slash and c:3 is dropped as a
    // duplicate. All of these are http already, and no fall-back is added.
    profile.upload.node_endpoints = QList<QString>{QStringLiteral("http://e:5/"), QStringLiteral("http://c:3")};
    EXPECT_EQ(
        ControlPlaneBases::resolve(ticket, profile),
        (QList<QString>{QStringLiteral("http://c:3"), QStringLiteral("http://b:2"), QStringLiteral("http://e:5")}));
}

TEST(ControlPlaneBases, CapabilitiesBaseFromItsURL)
{
    struct Case {
        std::optional<QString> input;
        std::optional<QString> base;
    };
    // Blank text counts as no URL. The capabilities path is cut from the end once only, so the
    // address that holds it twice keeps the first.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("  "), std::nullopt},
        {QStringLiteral("https://n/x/v1/mac-inbox/capabilities/v1/MAC-INBOX/capabilities"),
         QStringLiteral("https://n/x/v1/mac-inbox/capabilities")},
        {QStringLiteral("https://n:9/"), QStringLiteral("https://n:9")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ControlPlaneBases::baseURL(c.input), c.base)
            << c.input.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(ControlPlaneBases, APlainHttpBaseRewritesOnlyTheHttp2Endpoints)
{
    NodeCapabilities capabilities;
    capabilities.node_id = QStringLiteral("n1");
    // Both transports start from the same https endpoint, so only their names can decide which one
    // is rewritten. The name is spelled "HTTP/2" here and must be recognised as well.
    NodeTransport quic{QStringLiteral("quic"), 1, QStringLiteral("https://n:8443"), {}, {}, {}, {}};
    NodeTransport http2{QStringLiteral("HTTP/2"), 2, QStringLiteral("https://n:8443"), {}, 4, {}, {}};
    capabilities.transports = QList<NodeTransport>{quic, http2};

    // The base has no port, so the http default 80 is written out in the rewritten endpoint.
    const NodeCapabilities plain = ControlPlaneBases::adaptCapabilities(capabilities, QStringLiteral("http://n"));
    ASSERT_TRUE(plain.transports);
    EXPECT_EQ((*plain.transports)[0], quic);
    EXPECT_EQ((*plain.transports)[1].endpoint, QStringLiteral("http://n:80"));
    // Only the endpoint is replaced; the transport's other values and the node's id have to
    // survive the copy.
    EXPECT_EQ((*plain.transports)[1].max_parallel, 4);
    EXPECT_EQ(plain.node_id, capabilities.node_id);

    // A port given in the base is kept as it is, and so are the brackets of an IPv6 host.
    const NodeCapabilities plain6 = ControlPlaneBases::adaptCapabilities(capabilities,
                                                                         QStringLiteral("http://[::1]:8444"));
    EXPECT_EQ((*plain6.transports)[1].endpoint, QStringLiteral("http://[::1]:8444"));

    // For an https base the transports must come back unchanged, the http2 one included.
    const NodeCapabilities tls = ControlPlaneBases::adaptCapabilities(capabilities, QStringLiteral("https://n:8443"));
    EXPECT_EQ(tls.transports, capabilities.transports);
}
