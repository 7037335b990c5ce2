#pragma once

#include "model/syncTargetInfo.h"

#include <QDialog>

#include <QCoroTask>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace quillmer {

class AppModel;
class DramaSeriesBox;
class SyncTargetPickerList;

// What the add and the edit folder sheets share: a window-modal dialog with a header (title and
// "取消", Escape too), an intro the sheet supplies, a body that shows the load ("加载可选目标…"),
// the empty state or the target cards with the series box below them in one scroll area, and a
// footer with a notice line, the error line and the sheet's primary button (Return).
//
// Every time the sheet is shown it loads the targets afresh (a forced fetch through the model),
// orders and de-duplicates them and lets the sheet choose one; a load that finishes after the
// sheet was hidden or destroyed changes nothing.
class FolderTargetSheet : public QDialog {
    Q_OBJECT
public:
    const QList<SyncTargetInfo>& targets() const { return m_targets; }
    const std::optional<QString>& selectedKey() const { return m_selectedKey; }
    // The first target whose id is the selected key.
    std::optional<SyncTargetInfo> selected() const;
    bool isLoading() const { return m_loading; }
    const std::optional<QString>& errorText() const { return m_errorText; }

    SyncTargetPickerList& picker() { return *m_picker; }
    DramaSeriesBox& seriesBox() { return *m_series; }
    const DramaSeriesBox& seriesBox() const { return *m_series; }
    QPushButton& primaryButton() { return *m_primary; }

protected:
    FolderTargetSheet(AppModel& app, const QString& title, const QString& primaryText, bool explainedSeries,
                      QWidget* parent);

    // Puts the sheet's intro (a description or the folder block) between header and body.
    void setIntro(QWidget* intro);
    // Chooses after a load; `unique` is already in `targets()`.
    virtual void applyLoaded(const QList<SyncTargetInfo>& unique) = 0;
    virtual bool primaryEnabled() const = 0;
    virtual void primaryClicked() = 0;
    // The line above the footer's button (none hides it) and whether it warns.
    struct Notice {
        QString text;
        bool warns = false;
    };
    virtual std::optional<Notice> notice() const = 0;

    void setSelectedKey(const std::optional<QString>& key);
    void setErrorText(const std::optional<QString>& text);
    // Brings every control in line with the state.
    void refresh();

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    AppModel& m_app;

private:
    QCoro::Task<> load(quint64 generation);
    // Scrolls the card the keyboard is on (the chosen one) into view.
    void revealChosen();
    QWidget* buildLoadingPage();
    QWidget* buildEmptyPage();
    QWidget* buildListPage(bool explainedSeries);

    QList<SyncTargetInfo> m_targets;
    std::optional<QString> m_selectedKey;
    bool m_loading = true;
    std::optional<QString> m_errorText;
    // A load counts only while its generation is the sheet's.
    quint64 m_generation = 0;

    QStackedWidget* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    SyncTargetPickerList* m_picker = nullptr;
    DramaSeriesBox* m_series = nullptr;
    QLabel* m_emptyHeadline = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_primary = nullptr;
    int m_introIndex = 1;
};

} // namespace quillmer
