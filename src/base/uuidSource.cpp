#include "base/uuidSource.h"

namespace quillmer {

namespace {

class SystemUuidSource final : public UuidSource {
public:
    QUuid next() override { return QUuid::createUuid(); }
};

} // namespace

UuidSource& UuidSource::system()
{
    static SystemUuidSource source;
    return source;
}

QString uuidString(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace quillmer
