#pragma once

#include <QUuid>

namespace quillmer {

// Where new identifiers come from, injectable so tests get predictable ids.
class UuidSource {
public:
    virtual ~UuidSource() = default;
    virtual QUuid next() = 0;

    // Random version-4 UUIDs.
    static UuidSource& system();
};

// The upper-case textual form stored documents use ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").
QString uuidString(const QUuid& uuid);

} // namespace quillmer
