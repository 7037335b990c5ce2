#pragma once

#include <QWidget>

#include <optional>

class QButtonGroup;
class QPushButton;

namespace quillmer {

class PrivacyRedactedName;
class PrivacySource;

// The row above the detail column: the switch between "上传任务" and "本地文件", the selected
// folder's name ("未选文件夹" without one) and the current mode's actions: "全部暂停" and
// "全部继续" for tasks, "扫描入队" for files. It only reports choices; the main window acts. The
// folder's name is masked in privacy mode as `privacy` says, followed while the header is shown.
class WorkspaceHeader : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceHeader(const PrivacySource& privacy, QWidget* parent = nullptr);

    void setFileMode(bool files);
    // Without a file browser "本地文件" cannot be chosen.
    void setFilesAvailable(bool on);
    // The selected folder's real name; none without a folder.
    void setFolderName(const std::optional<QString>& name);

    QPushButton& tasksSegment() { return *m_tasks; }
    QPushButton& filesSegment() { return *m_files; }
    QPushButton& pauseAllButton() { return *m_pauseAll; }
    QPushButton& resumeAllButton() { return *m_resumeAll; }
    QPushButton& scanButton() { return *m_scan; }
    PrivacyRedactedName& folderCaption() { return *m_caption; }

signals:
    void fileModeChosen(bool files);
    void pauseAllRequested();
    void resumeAllRequested();
    void scanRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void toneCaption();

    QPushButton* m_tasks;
    QPushButton* m_files;
    QButtonGroup* m_modes;
    PrivacyRedactedName* m_caption = nullptr;
    QPushButton* m_pauseAll;
    QPushButton* m_resumeAll;
    QPushButton* m_scan;
    bool m_fileMode = false;
    bool m_hasFolder = false;
};

} // namespace quillmer
