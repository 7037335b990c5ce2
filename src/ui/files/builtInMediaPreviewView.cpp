/*
 * Builds the viewer's widgets once and then fills them from the controller: the pager's buttons
 * and dots change the controller's position, and its signals come back to refresh pager, header
 * and stage. The stage is a stack of three pages (message, video, canvas), and loadCurrent chooses
 * among them by the current item's kind. Pictures arrive later through a callback, so a generation
 * counter ties each result to the load that asked for it. A change of privacy mode runs through
 * the same reload as a change of item.
 */
#include "ui/files/builtInMediaPreviewView.h"

#include "ui/files/backgroundImage.h"
#include "ui/files/imageCanvas.h"
#include "ui/files/pagerDots.h"
#include "ui/files/stageMessage.h"
#include "ui/files/videoPlayerPane.h"
#include "ui/kit/fileManagerReveal.h"
#include "ui/kit/notAnsweringText.h"
#include "ui/kit/privacyRedactedName.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/systemAppOpen.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace quillmer {
namespace {

// Pictures are decoded to at most this many pixels on the longer side.
constexpr int maxImagePixels = 4096;

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The widget's palette can only be read in place, so the colour is changed in a copy and set back.
// Only the foreground text role is touched.
void setSecondary(QWidget& widget)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, UiTone::secondary(palette));
    widget.setPalette(palette);
}

} // namespace

QString BuiltInMediaPreviewView::headerTitle(const std::optional<MediaPreviewController::Item>& current)
{
    return current ? QFileInfo(current->path).fileName() : QStringLiteral("预览");
}

BuiltInMediaPreviewView::BuiltInMediaPreviewView(MediaPreviewController& controller, const PrivacySource& privacy,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_privacy(privacy)
{
    setObjectName(QStringLiteral("mediaViewer"));
    setMinimumSize(720, 480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(16, 12, 16, 12);
    header->setSpacing(10);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    m_title = new PrivacyRedactedName(privacy, PrivacyRedactedName::Kind::name, this);
    m_title->setElideMode(Qt::ElideMiddle);
    m_title->setObjectName(QStringLiteral("viewerTitle"));
    QFont headline = font();
    headline.setBold(true);
    m_title->setFont(headline);
    m_path = new PrivacyRedactedName(privacy, PrivacyRedactedName::Kind::path, this);
    m_path->setElideMode(Qt::ElideMiddle);
    m_path->setCopyable(true);
    m_path->setObjectName(QStringLiteral("viewerPath"));
    m_path->setFont(TypeScale::caption2(font()));
    setSecondary(*m_path);
    names->addWidget(m_title);
    names->addWidget(m_path);
    // The stretch of 1 gives the names all the spare width, while the counter and buttons keep
    // their own size.
    header->addLayout(names, 1);
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("viewerCounter"));
    m_counter->setFont(TypeScale::caption(font()));
    setSecondary(*m_counter);
    header->addWidget(m_counter);
    m_reveal = new QPushButton(QStringLiteral("在文件管理器中显示"), this);
    // In a dialog an auto-default button takes over Enter while it has focus. Turning that off
    // here and on the pager buttons leaves Enter with "完成".
    m_reveal->setAutoDefault(false);
    m_done = new QPushButton(QStringLiteral("完成"), this);
    m_done->setObjectName(QStringLiteral("viewerDone"));
    m_done->setDefault(true);
    header->addWidget(m_reveal);
    header->addWidget(m_done);
    column->addLayout(header);
    column->addWidget(divider(this));

    m_stage = new QStackedWidget(this);
    m_message = new StageMessage(m_stage);
    m_video = new VideoPlayerPane(m_stage);
    m_canvas = new ImageCanvas(m_stage);
    // The first page added to a QStackedWidget becomes the current one, so the message page is up
    // until loadCurrent picks another.
    m_stage->addWidget(m_message);
    m_stage->addWidget(m_video);
    m_stage->addWidget(m_canvas);
    column->addWidget(m_stage, 1);

    m_pagerDivider = divider(this);
    column->addWidget(m_pagerDivider);
    m_pager = new QWidget(this);
    m_pager->setObjectName(QStringLiteral("viewerPager"));
    auto* pager = new QHBoxLayout(m_pager);
    pager->setContentsMargins(16, 10, 16, 10);
    m_previous = new QPushButton(style()->standardIcon(QStyle::SP_ArrowLeft), QStringLiteral("上一个"), m_pager);
    m_next = new QPushButton(style()->standardIcon(QStyle::SP_ArrowRight), QStringLiteral("下一个"), m_pager);
    // Right-to-left layout puts the icon after the text, so the arrow sits at the outer edge,
    // mirroring the previous button.
    m_next->setLayoutDirection(Qt::RightToLeft);
    for (QPushButton* b : {m_previous, m_next}) {
        b->setAutoDefault(false);
        b->setFont(TypeScale::caption(font()));
    }
    m_dots = new PagerDots(m_pager);
    pager->addWidget(m_previous);
    pager->addStretch();
    pager->addWidget(m_dots);
    pager->addStretch();
    pager->addWidget(m_next);
    column->addWidget(m_pager);

    // The bounds are tested here as well as in refreshHeader, which disables the buttons at the
    // ends. With 3 items and index 2, the next button's test 2 + 1 < 3 fails and the position
    // stays.
    connect(m_previous, &QPushButton::clicked, this, [this] {
        if (m_controller.index() >= 1)
            m_controller.setIndex(m_controller.index() - 1);
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_controller.index() + 1 < m_controller.items().size())
            m_controller.setIndex(m_controller.index() + 1);
    });
    // The dots are filled from the controller's items in the same order, so a picked position is
    // an item index and can go to setIndex directly.
    connect(m_dots, &PagerDots::picked, &m_controller, &MediaPreviewController::setIndex);
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        if (const auto item = m_controller.current())
            FileManagerReveal::reveal(item->path);
    });
    // The video is torn down before the dismissal, so its end does not depend on what the
    // controller's listeners do with this view.
    connect(m_done, &QPushButton::clicked, this, [this] {
        m_video->teardown();
        m_controller.dismiss();
    });
    // Only the unsupported message is given an action text in showMessage. The item is read at the
    // click, so it is the one on the stage then.
    connect(m_message, &StageMessage::actionTriggered, this, [this] {
        if (const auto item = m_controller.current())
            SystemAppOpen::open(item->path);
    });
    // A new present reloads even when the position stays 0.
    connect(&m_controller, &MediaPreviewController::itemsChanged, this, [this] {
        // This gives the dots the new names and the position together, so they need no setCurrent
        // as in the index handler below.
        rebuildPager();
        refreshHeader();
        loadCurrent();
    });
    // The items are the same after a move, so only the mark among the dots changes and the pager
    // is not rebuilt.
    connect(&m_controller, &MediaPreviewController::indexChanged, this, [this] {
        m_dots->setCurrent(m_controller.index());
        refreshHeader();
        loadCurrent();
    });

    connect(&privacy, &PrivacySource::changed, this, &BuiltInMediaPreviewView::followPrivacy);

    // The signals connected above report later changes only. These calls show what the controller
    // already holds when the view is built.
    rebuildPager();
    refreshHeader();
    loadCurrent();
}

BuiltInMediaPreviewView::~BuiltInMediaPreviewView() = default;

void BuiltInMediaPreviewView::followPrivacy()
{
    // The labels follow by themselves; a picture is hidden or shown.
    rebuildPager();
    // Reloading also raises the generation, so a decode that was running when privacy mode went on
    // is dropped instead of bringing its picture to the stage.
    loadCurrent();
}

void BuiltInMediaPreviewView::rebuildPager()
{
    // The dots' tooltips are the real names, also in privacy mode: the dots show none until the
    // pointer rests on one.
    QStringList names;
    for (const MediaPreviewController::Item& item : m_controller.items())
        names.append(QFileInfo(item.path).fileName());
    // With fewer than two items there is nowhere to page to: the dots get an empty list, and the
    // pager, its divider and the counter are hidden.
    const bool several = names.size() >= 2;
    m_dots->setItems(several ? names : QStringList(), m_controller.index());
    m_pager->setVisible(several);
    m_pagerDivider->setVisible(several);
    m_counter->setVisible(several);
}

void BuiltInMediaPreviewView::refreshHeader()
{
    const auto current = m_controller.current();
    // A file name goes in through setName, so the label can mask it. The fallback title is
    // nobody's file name and is set as plain text.
    if (current)
        m_title->setName(headerTitle(current));
    else
        m_title->setPlainText(headerTitle(current));
    m_path->setVisible(current.has_value());
    if (current)
        m_path->setName(current->path);
    const int count = int(m_controller.items().size());
    // The position is shown counting from 1: index 2 of 5 items reads "3 / 5". For an empty list
    // it would read past the count, but rebuildPager hides the counter then.
    m_counter->setText(QStringLiteral("%1 / %2").arg(m_controller.index() + 1).arg(count));
    m_previous->setEnabled(m_controller.index() >= 1);
    m_next->setEnabled(m_controller.index() + 1 < count);
}

// Records the kind and brings up the message page with its text. Kinds with a page of their own
// are only recorded.
void BuiltInMediaPreviewView::showMessage(StageKind kind)
{
    m_stageKind = kind;
    switch (kind) {
    case StageKind::nothing:
        m_message->setMessage(StageMessage::Mark::none, QStringLiteral("无预览内容"));
        break;
    case StageKind::imageLoading:
        m_message->setMessage(StageMessage::Mark::busy, QStringLiteral("加载图片…"));
        break;
    case StageKind::imageFailed:
        m_message->setMessage(StageMessage::Mark::broken, QStringLiteral("无法显示图片"),
                              QStringLiteral("文件无法解码：可能已损坏，或不是受支持的图片格式"));
        break;
    case StageKind::imageSilent:
        m_message->setMessage(StageMessage::Mark::broken, NotAnsweringText::file(), NotAnsweringText::fileDetail());
        break;
    case StageKind::imageHidden:
        m_message->setMessage(StageMessage::Mark::hidden, QStringLiteral("脱敏模式已启用，不显示图片"),
                              QStringLiteral("可在「设置 → 本机偏好 → 隐私」关闭"));
        break;
    case StageKind::unsupported:
        m_message->setMessage(StageMessage::Mark::unknownFile, QStringLiteral("暂不支持内置预览此类型"), QString(),
                              QStringLiteral("用系统应用打开"));
        break;
    // Video and picture have their own pages, which loadCurrent brings up. Returning here keeps
    // the message page from covering them.
    case StageKind::video:
    case StageKind::image:
        return;
    }
    m_stage->setCurrentWidget(m_message);
}

void BuiltInMediaPreviewView::loadCurrent()
{
    // Raised before any return below, so moving on to a video, an unsupported file or nothing also
    // makes a pending picture stale.
    ++m_generation;
    // Both panes are emptied whatever comes next, so the last video is not left loaded behind
    // another page and the canvas cannot show the last picture again.
    m_video->teardown();
    m_canvas->setImage(QImage());
    const auto current = m_controller.current();
    if (!current) {
        showMessage(StageKind::nothing);
        return;
    }
    switch (current->kind) {
    case MediaPreviewController::Item::Kind::video:
        // showMessage is not called on this path, so the kind is set by hand.
        m_stageKind = StageKind::video;
        m_stage->setCurrentWidget(m_video);
        m_video->load(current->path, true);
        return;
    case MediaPreviewController::Item::Kind::image: {
        // Tested before the decode starts, not when it ends. Switching privacy mode off comes back
        // here through followPrivacy and loads the picture then.
        if (m_privacy.isOn()) {
            showMessage(StageKind::imageHidden);
            return;
        }
        showMessage(StageKind::imageLoading);
        const quint64 generation = m_generation;
        // The callback may run twice for one load: first with the word that the mount is silent,
        // then with the outcome. Both carry the same generation, so the outcome replaces the
        // message.
        BackgroundImage::decode(current->path, maxImagePixels, this,
                                [this, generation](BackgroundImage::Decoded decoded) {
                                    // A decode begun at generation 4 finds 5 here once the user
                                    // has paged on, and its result is dropped without touching the
                                    // stage or emitting imageSettled.
                                    if (generation != m_generation)
                                        return;
                                    if (decoded.image) {
                                        m_stageKind = StageKind::image;
                                        m_canvas->setImage(*decoded.image);
                                        m_stage->setCurrentWidget(m_canvas);
                                    } else {
                                        showMessage(decoded.answered ? StageKind::imageFailed : StageKind::imageSilent);
                                    }
                                    // The word that the mount does not answer is shown; the
                                    // picture, or why there is none, settles it.
                                    if (decoded.final)
                                        emit imageSettled();
                                });
        return;
    }
    case MediaPreviewController::Item::Kind::unsupported:
        showMessage(StageKind::unsupported);
        return;
    }
}

} // namespace quillmer
