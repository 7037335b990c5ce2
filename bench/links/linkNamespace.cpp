/*
 * Switches threads between Linux network namespaces with setns(2), which moves only the calling
 * thread, so a switch has to run on the thread that makes the sockets. A visit first opens a
 * descriptor to the namespace the thread is in, then enters the named one; the destructor goes
 * back through that descriptor and must therefore run on the same thread as the constructor.
 */
#include "linkNamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace quillmer::bench {

namespace {

void enter(int fd, const QString& what)
{
    if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0)
        throw std::runtime_error("cannot enter network namespace " + what.toStdString());
}

} // namespace

void enterNetworkNamespace(const QString& name)
{
    const QByteArray path = QByteArray("/run/netns/") + name.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    try {
        enter(fd, name);
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        throw;
    }
    ::close(fd);
}

NetworkNamespaceVisit::NetworkNamespaceVisit(const QString& name)
{
    // The path names the thread because /proc/self/ns/net shows the main thread's namespace, which
    // can differ from this one's.
    const QByteArray self = QByteArray("/proc/self/task/") + QByteArray::number(::gettid()) + "/ns/net";
    m_home = ::open(self.constData(), O_RDONLY | O_CLOEXEC);
    if (m_home < 0)
        throw std::runtime_error("cannot open this thread's network namespace");
    // A constructor that throws gets no destructor call, so the descriptor is closed here.
    try {
        enterNetworkNamespace(name);
    } catch (...) {
        ::close(m_home);
        throw;
    }
}

NetworkNamespaceVisit::~NetworkNamespaceVisit()
{
    // A thread left in the wrong namespace would send the rest of the run past the link.
    if (::setns(m_home, CLONE_NEWNET) != 0)
        std::abort();
    ::close(m_home);
}

LinkEnvironment LinkEnvironment::fromEnvironment()
{
    return LinkEnvironment{
        qEnvironmentVariable("QUILLMER_LINK_CLIENT_NS"), qEnvironmentVariable("QUILLMER_LINK_NODE_NS"),
        qEnvironmentVariable("QUILLMER_LINK_CLIENT_ADDR"), qEnvironmentVariable("QUILLMER_LINK_NODE_ADDR")};
}

} // namespace quillmer::bench
