// Writes, reads and removes one item and prints the three outcomes, e.g. "ok ok ok".
#include "platform/secretService.h"

#include <QCoreApplication>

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
    const auto written = SecretService::write(service, account, "value");
    const auto read = SecretService::read(service, account);
    const auto removed = SecretService::remove(service, account);
    std::printf("%s %s %s\n", name(written), name(read.status), name(removed));
    return 0;
}
