#pragma once

#include <QString>

#include <functional>

namespace quillmer::test {

// A client installed in a temporary folder, and update images for it built with the real tar.
// The installed program and the one in the image are bash scripts; the image's writes the path
// it was started from to `launchMarker` (beside the install folder) when it runs, so a test
// sees the relaunch; the installed one writes "old " and its path.
struct FakeInstall {
    // Installs "<root>/<appDir>/" with `executableName` and version.txt "old", mode 0750.
    FakeInstall(const QString& root, const QString& appDir, const QString& executableName);

    // A .tar.gz at `path` holding "<top>/" with the new program, version.txt "new" and
    // lib/data.bin. `top` other than "quillmer" makes an image without the application;
    // `alter` changes the tree (given its path) before it is packed.
    void writeImage(const QString& path, const QString& top = QStringLiteral("quillmer"),
                    const std::function<void(const QString& tree)>& alter = {}) const;

    QString installedVersion() const;
    // Waits up to `seconds` for the relaunched program's marker and returns what it wrote.
    QString waitForLaunch(int seconds) const;
    // What the installed program writes when it is started again.
    QString oldLaunch() const { return QStringLiteral("old ") + appDir + u'/' + executableName; }

    QString appDir;
    QString executableName;
    QString launchMarker;
};

// A process of that exact name (a copy of sleep) running until stopped; the install script
// must wait for it.
class NamedProcess {
public:
    NamedProcess(const QString& folder, const QString& name);
    ~NamedProcess();
    void stop();

private:
    qint64 m_pid = 0;
};

// A process name of at most 15 characters that no other test uses.
QString uniqueProcessName();

} // namespace quillmer::test
