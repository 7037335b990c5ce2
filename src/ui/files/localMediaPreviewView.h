#pragma once

#include "model/localFileEntry.h"
#include "model/syncFolder.h"
#include "ui/files/consumerPreview.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QDialog;
class QGridLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace quillmer {

class AppModel;
class PrivacyRedactedName;
class PrivacySource;
class VideoPlayerPane;

// The consumer-style preview of one local video of a sync folder: a stage in the picture shape
// the folder's category implies, opening on the paired cover with "播放" (the cover the listing
// paired, so the sheet shows the card's cover), then the local file itself; beside it the file,
// its shape, where the upload landed ("上传落点") and a manual reconciliation of its asset. It
// follows the model's tasks, ledger and privacy setting while open. In privacy mode the name is
// masked and the cover is neither decoded nor shown; the video still plays.
class LocalMediaPreviewView : public QWidget {
    Q_OBJECT
public:
    enum class StageKind { cover, video, unavailable };

    // Follows privacy mode from the model's `PrivacySource` while open.
    LocalMediaPreviewView(AppModel& model, const LocalFileEntry& entry, const SyncFolder& folder,
                          QWidget* parent = nullptr);
    ~LocalMediaPreviewView() override;

    // The view in a window-modal dialog over `parent`'s window, closed by "关闭" or Escape and
    // deleted when closed.
    static QDialog* openSheet(AppModel& model, const LocalFileEntry& entry, const SyncFolder& folder, QWidget* parent);

    StageKind stageKind() const { return m_stageKind; }
    bool showsCoverFirst() const { return m_showCoverFirst; }
    // The cover as decoded for the stage (none in privacy mode, before decoding, or when it failed).
    const QImage& coverImage() const { return m_cover; }
    bool coverFailed() const { return m_coverFailed; }
    // The stage box, of the shape's aspect: the cover fills it; the video plays inside it with its
    // controls row at its bottom.
    QStackedWidget* stageBox() const { return m_box; }
    QWidget* stagePane() const { return m_stagePane; }
    QWidget* infoPane() const { return m_info; }
    QLabel* titleLabel() const { return m_title; }
    PrivacyRedactedName* fileLabel() const { return m_file; }
    QStringList destinationTexts() const;
    QLabel* centralLabel() const { return m_central; }
    QLabel* hintLabel() const { return m_hint; }
    QPushButton* playButton() const { return m_play; }
    QPushButton* reconcileButton() const { return m_reconcile; }
    QPushButton* showCoverButton() const { return m_showCover; }
    QPushButton* closeButton() const { return m_close; }
    VideoPlayerPane* videoPane() const { return m_video; }

signals:
    void closeRequested();
    // The cover finished decoding or failed; a reconciliation finished (tests wait on them).
    void coverSettled();
    void reconciled();

private:
    void followPrivacy();
    void preparePlayer();
    void loadCover();
    void refreshStage();
    void refreshInfo();
    // One line of "上传落点", in `font`.
    QWidget* destinationLine(const ConsumerPreview::DestinationLine& line, const QFont& font);
    void playFromCover();
    void showCoverAgain();
    QCoro::Task<> reconcile();

    AppModel& m_model;
    LocalFileEntry m_entry;
    SyncFolder m_folder;
    ConsumerPreview::ShapeLook m_look;
    const PrivacySource& m_privacy;
    bool m_showCoverFirst = true;
    bool m_coverFailed = false;
    quint64 m_coverGeneration = 0;
    QImage m_cover;
    StageKind m_stageKind = StageKind::unavailable;

    QWidget* m_stagePane;
    QStackedWidget* m_box;
    QWidget* m_coverPage;
    QLabel* m_unavailable;
    QPushButton* m_play;
    VideoPlayerPane* m_video;
    QWidget* m_info;
    QLabel* m_title;
    QPushButton* m_close;
    PrivacyRedactedName* m_file;
    QVBoxLayout* m_destinations;
    QList<QWidget*> m_destinationLabels;
    QLabel* m_central;
    QLabel* m_hint;
    PrivacyRedactedName* m_dramaDirectory = nullptr;
    // The last reconciling problem as the model gave it; shown masked in privacy mode.
    std::optional<QString> m_problem;
    QPushButton* m_reconcile;
    QPushButton* m_showCover;
};

} // namespace quillmer
