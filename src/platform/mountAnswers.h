#pragma once

#include <QObject>
#include <QString>

namespace quillmer {

// Tells the GUI thread that a mount answers again: work on it was turned down (it did not answer,
// or a job on it was not back within MountWork's patience) and something on it has since come
// back. Whatever was turned down there (an icon, a thumbnail, a look at a file) may be tried
// again.
class MountAnswers : public QObject {
    Q_OBJECT
public:
    // The one notifier; call it first on the GUI thread (it lives on the thread that made it).
    static MountAnswers& instance();
    // Posts answering(mount) to the notifier's thread, when the notifier exists (any thread).
    static void post(const QString& mount);

signals:
    void answering(const QString& mount);

private:
    MountAnswers() = default;
};

} // namespace quillmer
