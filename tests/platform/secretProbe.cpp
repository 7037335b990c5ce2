// Runs SecretService calls on one item and prints their outcomes in one line, e.g. "ok ok ok".
// The calls are named on the command line ("write", "read", "remove"); without any it writes,
// reads and removes.
#include "platform/secretService.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace quillmer;

namespace {

const char* name(SecretService::Status status)
{
    switch (status) {
    case SecretService::Status::ok:
        return "ok";
    case SecretService::Status::notFound:
        return "notFound";
    case SecretService::Status::unavailable:
        return "unavailable";
    case SecretService::Status::failed:
        return "failed";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString service = QStringLiteral("com.vantoq.quillmer.test.probe");
    const QString account = QStringLiteral("probe");
    QStringList calls = app.arguments().mid(1);
    if (calls.isEmpty())
        calls = {QStringLiteral("write"), QStringLiteral("read"), QStringLiteral("remove")};
    QStringList outcomes;
    for (const QString& call : calls) {
        SecretService::Status status = SecretService::Status::failed;
        if (call == u"write")
            status = QCoro::waitFor(SecretService::write(service, account, "value"));
        else if (call == u"read")
            status = QCoro::waitFor(SecretService::read(service, account)).status;
        else if (call == u"remove")
            status = QCoro::waitFor(SecretService::remove(service, account));
        else
            return 2;
        outcomes.append(QString::fromLatin1(name(status)));
    }
    std::printf("%s\n", qPrintable(outcomes.join(u' ')));
    return 0;
}
