#pragma once

#include <QString>

namespace quillmer::bench {

// Moves the calling thread into the named network namespace (/run/netns/<name>). Sockets keep
// the namespace they were made in, and threads start in their creator's. Throws when the
// namespace cannot be entered.
void enterNetworkNamespace(const QString& name);

// The calling thread in another network namespace for the lifetime of the object, then back
// in the one it came from: make the node side's listeners inside, and come back.
class NetworkNamespaceVisit {
public:
    explicit NetworkNamespaceVisit(const QString& name);
    ~NetworkNamespaceVisit();
    NetworkNamespaceVisit(const NetworkNamespaceVisit&) = delete;
    NetworkNamespaceVisit& operator=(const NetworkNamespaceVisit&) = delete;

private:
    int m_home = -1;
};

// The namespace names and addresses linkEmulator.sh sets for the command it runs.
struct LinkEnvironment {
    QString clientNs;
    QString nodeNs;
    QString clientAddress;
    QString nodeAddress;

    // Empty names when the program does not run under linkEmulator.sh.
    static LinkEnvironment fromEnvironment();
    bool isSet() const { return !clientNs.isEmpty() && !nodeNs.isEmpty(); }
};

} // namespace quillmer::bench
