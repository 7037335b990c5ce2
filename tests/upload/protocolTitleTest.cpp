/*
 * Runs a table of transport names through protocolTitle and compares each result with the exact
 * display title expected.
 */
#include "upload/protocolTitle.h"

#include <gtest/gtest.h>

namespace quillmer {
namespace {

TEST(ProtocolTitleTest, NamesTransportsInAnyLetterCase)
{
    // An unlisted name such as "webdav" comes back upper-cased, and an empty one stays empty.
    const struct {
        const char* name;
        const char* title;
    } cases[] = {
        {"quic", "节点直连 · QUIC/UDP（QLUP/1）"},
        {"QUIC", "节点直连 · QUIC/UDP（QLUP/1）"},
        {"http2", "节点直连 · HTTP/2（QLUP/1）"},
        {"HTTP/2", "节点直连 · HTTP/2（QLUP/1）"},
        {"Sftp", "节点直连 · SFTP（QLUP/1）"},
        {"api", "历史·API中转（已禁用）"},
        {"direct", "节点直连"},
        {"webdav", "WEBDAV"},
        {"", ""},
    };
    // A mismatch doesn't stop the loop, so the streamed name tells which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(protocolTitle(QString::fromUtf8(c.name)), QString::fromUtf8(c.title)) << c.name;
}

} // namespace
} // namespace quillmer
