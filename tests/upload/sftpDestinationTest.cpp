/*
 * Checks how SftpDestination::fromNode turns a node's endpoint URL and a remote path into an rsync
 * target with a port, or into nothing. The result has three forms: a destination with an empty
 * rejection, neither a destination nor a rejection for input that is merely unusable, and a
 * rejection text without a destination for a refused value. Each test runs a table of inputs
 * through fromNode, so a new rule usually means a new row.
 */
#include "upload/sftpDestination.h"

#include <gtest/gtest.h>

namespace quillmer {
namespace {

TEST(SftpDestinationTest, TakesUserHostAndPortFromTheEndpointWithDefaults)
{
    const struct {
        const char* endpoint;
        const char* target;
        int port;
    } cases[] = {
        {"sftp://node.example", "vezerore@node.example:/srv/in/a.part", 22},
        {"sftp://up_1@node.example:2222/ignored", "up_1@node.example:/srv/in/a.part", 2222},
        {"ssh://10.0.0.5:2200", "vezerore@10.0.0.5:/srv/in/a.part", 2200},
        {"sftp://u@[::1]:2022", "u@[::1]:/srv/in/a.part", 2022},
    };
    for (const auto& c : cases) {
        const auto parsed = SftpDestination::fromNode(QString::fromUtf8(c.endpoint), QStringLiteral("/srv/in/a.part"));
        // The lines below dereference the optional, so the test has to stop here when it is empty.
        ASSERT_TRUE(parsed.destination) << c.endpoint;
        EXPECT_EQ(parsed.destination->rsyncTarget(), QString::fromUtf8(c.target));
        EXPECT_EQ(parsed.destination->port, c.port);
        EXPECT_TRUE(parsed.rejection.isEmpty());
    }
}

TEST(SftpDestinationTest, AnEndpointWithoutHostOrAnEmptyPathIsUnusableWithoutComplaint)
{
    // Naming std::pair in the first element fixes the element type, which the bare inner braces
    // after it could not supply.
    for (const auto& [endpoint, path] : {std::pair{"not a url", "/srv/a"},
                                         {"/srv/only/a/path", "/srv/a"},
                                         {"sftp://node.example", ""},
                                         {"", "/srv/a"}}) {
        const auto parsed = SftpDestination::fromNode(QString::fromUtf8(endpoint), QString::fromUtf8(path));
        EXPECT_FALSE(parsed.destination) << endpoint;
        EXPECT_TRUE(parsed.rejection.isEmpty()) << endpoint;
    }
}

TEST(SftpDestinationTest, RefusesValuesThatWouldActAsOptionsOrShellSyntax)
{
    // In a URL %20 stands for a space and %3B for a semicolon, so some user names carry characters
    // their raw text hides.
    const struct {
        const char* endpoint;
        const char* remotePath;
        const char* reasonPart;
    } cases[] = {
        {"sftp://-oProxyCommand=touch%20x@node.example", "/srv/a", "用户名"},
        {"sftp://a%20b@node.example", "/srv/a", "用户名"},
        {"sftp://u%3Bid@node.example", "/srv/a", "用户名"},
        // URL parsing already refuses these hosts; either way they never reach rsync.
        {"sftp://-evil.example", "/srv/a", ""},
        {"sftp://-oProxyCommand=x", "/srv/a", ""},
        {"sftp://node;id.example", "/srv/a", ""},
        {"sftp://node.example:0", "/srv/a", "端口"},
        {"sftp://node.example", "/srv/in/a b.part", "暂存路径"},
        {"sftp://node.example", "/srv/in/a\tb", "暂存路径"},
        {"sftp://node.example", "/srv/in/a\nb", "暂存路径"},
        {"sftp://node.example", "/srv/in/$(reboot)", "暂存路径"},
        {"sftp://node.example", "/srv/in/`id`", "暂存路径"},
        {"sftp://node.example", "/srv/in/a;rm -rf ~", "暂存路径"},
        {"sftp://node.example", "/srv/in/a|b", "暂存路径"},
        {"sftp://node.example", "/srv/in/*.part", "暂存路径"},
        {"sftp://node.example", "/srv/in/'q'", "暂存路径"},
        {"sftp://node.example", "--rsync-path=evil", "暂存路径"},
    };
    for (const auto& c : cases) {
        const auto parsed = SftpDestination::fromNode(QString::fromUtf8(c.endpoint), QString::fromUtf8(c.remotePath));
        EXPECT_FALSE(parsed.destination) << c.endpoint << " " << c.remotePath;
        // Only part of the message is matched, enough to show which value was refused while the
        // wording around it stays free.
        EXPECT_TRUE(parsed.rejection.contains(QString::fromUtf8(c.reasonPart)))
            << c.endpoint << " " << c.remotePath << " -> " << parsed.rejection.toStdString();
    }
}

TEST(SftpDestinationTest, AcceptsOrdinaryStagingPathsUnchanged)
{
    for (const char* path :
         {"/srv/inbox/.staging/3f9a_b-c.part", "staging/片名第1集.mp4.part", "/data/u=1,v=2/x%20y.mp4"}) {
        // The "%20" in the last path must stay three characters: the remote path is taken
        // literally, not decoded like a URL.
        const auto parsed = SftpDestination::fromNode(QStringLiteral("sftp://node.example"), QString::fromUtf8(path));
        ASSERT_TRUE(parsed.destination) << path;
        EXPECT_EQ(parsed.destination->remotePath, QString::fromUtf8(path));
    }
}

} // namespace
} // namespace quillmer
