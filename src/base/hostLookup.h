#pragma once

#include <QByteArray>

#include <chrono>
#include <memory>

#include <netdb.h>

namespace quillmer {

class CancelToken;

// Name resolution for the client's own sockets: a numeric address is parsed at once, a host name
// is looked up on a thread of its own so that waiting for it keeps to a deadline and a cancel
// token. Callers turn the outcome into their own typed errors.
namespace HostLookup {

using AddressList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

enum class Outcome { resolved, failed, cancelled, timedOut };

struct Result {
    Outcome outcome = Outcome::failed;
    int status = 0; // getaddrinfo()'s code when `failed`
    AddressList addresses{nullptr, &freeaddrinfo};
};

// True for a dotted IPv4 or a textual IPv6 address.
bool isIpLiteral(const QByteArray& host);

// Resolves `host` for `socketType` (SOCK_STREAM, SOCK_DGRAM) and the numeric `port`. Gives up
// with `cancelled` or `timedOut` while the lookup runs; an abandoned lookup finishes on its own
// and frees what it found.
Result resolve(const QByteArray& host, int port, int socketType, std::chrono::steady_clock::time_point deadline,
               const CancelToken* cancel);

} // namespace HostLookup

} // namespace quillmer
