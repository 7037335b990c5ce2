/*
 * Checks that numeric addresses are told from names, with short and bracketed forms counted as
 * names, and that resolving one carries the asked socket type and port into the result.
 */
#include "base/hostLookup.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

using namespace quillmer;

TEST(HostLookup, TellsAddressesFromNames)
{
    const struct {
        const char* host;
        bool literal;
    } cases[] = {
        {"127.0.0.1", true}, {"::1", true},    {"fe80::1", true}, {"localhost", false},
        {"127.0.0", false},  {"[::1]", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostLookup::isIpLiteral(c.host), c.literal) << c.host;
}

TEST(HostLookup, ResolvesAnAddressForTheAskedSocketAndPort)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const HostLookup::Result r = HostLookup::resolve("::1", 8443, SOCK_DGRAM, deadline, nullptr);
    ASSERT_EQ(r.outcome, HostLookup::Outcome::resolved);
    ASSERT_TRUE(r.addresses);
    EXPECT_EQ(r.addresses->ai_family, AF_INET6);
    EXPECT_EQ(r.addresses->ai_socktype, SOCK_DGRAM);
    // The port is stored in network byte order, hence ntohs. The cast is valid only for an
    // AF_INET6 result, which "::1" gives.
    EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in6*>(r.addresses->ai_addr)->sin6_port), 8443);
}
