/*
 * Declares the asset block of a task's details, which is handed a whole task through setTask and
 * sends cover changes out through the model, the hint and the file hooks it was constructed with.
 */
#pragma once

#include "model/syncTask.h"
#include "ui/tasks/taskFileHooks.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace quillmer {

class AppModel;
class CopyHint;
class DetailAssetRow;

// "任务素材": the video, the cover (or the note that none is paired) and the cover actions
// "修改封面", "重传配对封面" and "添加封面".
class TaskAssetsSection : public QWidget {
    Q_OBJECT
public:
    using HooksSource = std::function<const TaskFileHooks&()>;

    TaskAssetsSection(AppModel& app, CopyHint& hint, HooksSource hooks, QWidget* parent = nullptr);

    void setTask(const SyncTask& task);
    DetailAssetRow* videoRow() const { return m_videoRow; }
    DetailAssetRow* coverRow() const { return m_coverRow; }
    QPushButton* changeCoverButton() const { return m_changeCover; }
    QPushButton* retryCoverButton() const { return m_retryCover; }
    QPushButton* addCoverButton() const { return m_addCover; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void changeCover();

    // The model and the hint are held by reference, so both must outlive this widget.
    AppModel& m_app;
    CopyHint& m_hint;
    // Called on each cover change rather than once, so hooks replaced later are picked up. It
    // returns a reference, so the hooks it names must live on after the call.
    HooksSource m_hooks;
    SyncTask m_task;
    DetailAssetRow* m_videoRow = nullptr;
    DetailAssetRow* m_coverRow = nullptr;
    QWidget* m_coverActions = nullptr;
    QPushButton* m_changeCover = nullptr;
    QPushButton* m_retryCover = nullptr;
    QLabel* m_coverError = nullptr;
    QWidget* m_noCover = nullptr;
    QPushButton* m_addCover = nullptr;
};

} // namespace quillmer
