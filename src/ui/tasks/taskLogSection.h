#pragma once

#include "model/syncTask.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace quillmer {

class AppModel;
class CopyHint;
class TaskLogModel;
class TaskLogView;

// The detail sheet's task log: a header with the count and the actions "复制日志", "清空" and
// "刷新服务端", then the entries (or "暂无日志"). Copy confirmations go to the sheet's hint.
class TaskLogSection : public QWidget {
    Q_OBJECT
public:
    TaskLogSection(AppModel& app, CopyHint& hint, QWidget* parent = nullptr);

    // The log's and the hint's texts, and what is copied of them, masked while privacy mode is on.
    void setTask(const SyncTask& task);
    // A few rows: the sections above keep their height first, the log takes what is left.
    QSize sizeHint() const override;
    TaskLogView* logView() const { return m_view; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* refreshButton() const { return m_refresh; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void copyLogs();
    void copyText(const QString& text, bool curlButton);
    void restyle();
    // The sheet's hint, its names masked while privacy mode is on.
    void showHint();

    AppModel& m_app;
    CopyHint& m_hint;
    SyncTask m_task;
    TaskLogModel* m_model = nullptr;
    TaskLogView* m_view = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_apiNote = nullptr;
    QLabel* m_hintLabel = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_refresh = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_empty = nullptr;
};

} // namespace quillmer
