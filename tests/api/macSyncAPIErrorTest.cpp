/*
 * Checks the text that each sort of API error shows, and how errors from the transport layer are
 * turned into the ones a caller sees.
 */
#include "api/macSyncAPIError.h"
#include "base/transportError.h"

#include <gtest/gtest.h>

using namespace quillmer;

TEST(MacSyncAPIError, DescriptionsAndTransportMapping)
{
    EXPECT_EQ(MacSyncAPIError::http(502, QStringLiteral("T")).description(), QStringLiteral("HTTP 502: T"));
    EXPECT_EQ(MacSyncAPIError::message(QString()).description(), QString());
    EXPECT_EQ(MacSyncAPIError::badURL().description(),
              QStringLiteral("无效的 API 地址（需 https:// 或 http:// 开头）"));
    EXPECT_EQ(MacSyncAPIError::decode().description(), QStringLiteral("响应解析失败"));

    // Catching the common base Error lets one helper read the text whether the mapping returns an
    // API error or a transport error. Any other exception would escape and fail the test.
    auto shown = [](std::exception_ptr e) {
        try {
            std::rethrow_exception(MacSyncAPIError::fromTransport(e));
        } catch (const Error& error) {
            return error.description();
        }
    };
    using Kind = TransportError::Kind;
    const QString badURL = MacSyncAPIError::badURL().description();
    // Both address faults become the same API error; the time-out and refused connection below
    // keep their own texts.
    EXPECT_EQ(shown(std::make_exception_ptr(TransportError(Kind::unsupportedURL))), badURL);
    EXPECT_EQ(shown(std::make_exception_ptr(TransportError(Kind::badURL))), badURL);
    EXPECT_EQ(shown(std::make_exception_ptr(TransportError(Kind::timedOut))), QStringLiteral("请求超时。"));
    EXPECT_EQ(shown(std::make_exception_ptr(TransportError(Kind::cannotConnect))),
              QStringLiteral("未能连接到服务器。"));
    // An exception that already is an API error comes through with its text unchanged.
    EXPECT_EQ(shown(std::make_exception_ptr(MacSyncAPIError::message(QStringLiteral("x")))), QStringLiteral("x"));
}
