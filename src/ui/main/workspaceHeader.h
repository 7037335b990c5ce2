#pragma once

#include <QWidget>

#include <optional>

class QButtonGroup;
class QLabel;
class QPushButton;

namespace quillmer {

// The row above the detail column: the switch between "上传任务" and "本地文件", the selected
// folder's name ("未选文件夹" without one) and the current mode's actions: "全部暂停" and
// "全部继续" for tasks, "扫描入队" for files. It only reports choices; the main window acts.
class WorkspaceHeader : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceHeader(QWidget* parent = nullptr);

    void setFileMode(bool files);
    // Without a file browser "本地文件" cannot be chosen.
    void setFilesAvailable(bool on);
    // The folder's name as shown (masked in privacy mode) and the real one, its tooltip.
    void setFolderName(const std::optional<QString>& name, const QString& realName = {});

    QPushButton& tasksSegment() { return *m_tasks; }
    QPushButton& filesSegment() { return *m_files; }
    QPushButton& pauseAllButton() { return *m_pauseAll; }
    QPushButton& resumeAllButton() { return *m_resumeAll; }
    QPushButton& scanButton() { return *m_scan; }
    QLabel& folderCaption() { return *m_caption; }

signals:
    void fileModeChosen(bool files);
    void pauseAllRequested();
    void resumeAllRequested();
    void scanRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideCaption();

    QPushButton* m_tasks;
    QPushButton* m_files;
    QButtonGroup* m_modes;
    QLabel* m_caption;
    QString m_captionText;
    QPushButton* m_pauseAll;
    QPushButton* m_resumeAll;
    QPushButton* m_scan;
    bool m_fileMode = false;
    bool m_hasFolder = false;
};

} // namespace quillmer
