/*
 * Turns each call into one short-lived connection that lives only as long as the call, a single
 * request being a batch of one.
 */
#include "platform/http3/http3Client.h"

#include "platform/http3/http3Connection.h"

#include <utility>

namespace quillmer {

const Http3Response& Http3Result::value() const
{
    if (error)
        throw *error;
    return *response;
}

Http3Client::Http3Client(Http3ClientOptions options)
    : m_options(std::move(options))
{
}

Http3Response Http3Client::send(Http3Request request, const CancelToken* cancel) const
{
    std::vector<Http3Request> one;
    one.push_back(std::move(request));
    auto results = sendAll(std::move(one), cancel);
    // run() yields one result per request, so front() exists, and a result without an error holds
    // a response.
    if (results.front().error)
        throw *results.front().error;
    return std::move(*results.front().response);
}

std::vector<Http3Result> Http3Client::sendAll(std::vector<Http3Request> requests, const CancelToken* cancel) const
{
    // run() connects to the first request's URL, so an empty batch must not reach it.
    if (requests.empty())
        return {};
    Http3Connection connection(m_options, cancel);
    return connection.run(std::move(requests));
}

} // namespace quillmer
