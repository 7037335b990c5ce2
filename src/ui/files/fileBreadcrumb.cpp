/*
 * Shows the browser's position as a row of buttons and turns a click on one into
 * setFocusRelativePath on the shared state. The state's contentChanged comes back to refresh,
 * which rebuilds the component buttons when the directory differs from m_shownFocus and then calls
 * labelButtons. A change of privacy mode runs labelButtons alone, since it alters the texts and
 * not the structure. m_parts and m_segments are filled together and match by index.
 */
#include "ui/files/fileBreadcrumb.h"

#include "ui/files/fileBrowserState.h"
#include "ui/files/fileGlyphs.h"
#include "ui/kit/elidedLabel.h"
#include "ui/kit/privacyPaint.h"
#include "ui/kit/privacyRedactedName.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace quillmer {

using FileGlyphs::Glyph;

namespace {

// Labels `button` with `shown`, elided in the middle to `room` pixels. The tooltip is the real
// name while privacy mode masks it, else the whole name when it had to be cut; the accessible
// description is the masked form, so a screen reader does not pass the tooltip on.
void label(QToolButton& button, const PrivacyShown& shown, int room)
{
    const QString fitted = button.fontMetrics().elidedText(shown.text, Qt::ElideMiddle, room);
    // A button takes a single "&" as a shortcut mark, so "R&D" is set as "R&&D" to be seen as
    // "R&D". The doubling follows the eliding, so that the width is measured on what is seen and
    // the comparison below still tells whether the name was cut.
    button.setText(QString(fitted).replace(u'&', QStringLiteral("&&")));
    const bool masked = !shown.toolTip.isEmpty();
    button.setToolTip(masked                     ? shown.toolTip
                          : fitted != shown.text ? ElidedLabel::plainToolTip(shown.text)
                                                 : QString());
    button.setAccessibleDescription(masked ? shown.text : QString());
}

} // namespace

FileBreadcrumb::FileBreadcrumb(FileBrowserState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("fileBreadcrumb"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(16, 6, 16, 6);
    m_row->setSpacing(4);
    setFont(TypeScale::caption(font()));
    m_root = new QToolButton(this);
    m_root->setObjectName(QStringLiteral("breadcrumbRoot"));
    m_root->setAutoRaise(true);
    m_root->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_root->setFocusPolicy(Qt::StrongFocus);
    connect(m_root, &QToolButton::clicked, this, [this] { m_state.setFocusRelativePath(QString()); });
    m_row->addWidget(m_root);
    // The stretch and the path label stay behind the component buttons, which refresh inserts
    // between the root button and this stretch.
    m_row->addStretch(1);
    m_path = new PrivacyRedactedName(state.privacy(), PrivacyRedactedName::Kind::folderPath, this);
    m_path->setObjectName(QStringLiteral("breadcrumbPath"));
    m_path->setFont(TypeScale::caption2(font()));
    m_path->setColor(palette().color(QPalette::PlaceholderText));
    // With Ignored the label takes the width it is given, so a long path is elided instead of
    // forcing the row wider.
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_path->setAlignment(Qt::AlignRight);
    m_path->setElideMode(Qt::ElideMiddle);
    m_row->addWidget(m_path, 1);
    connect(&state, &FileBrowserState::contentChanged, this, &FileBreadcrumb::refresh);
    // The path label follows privacy mode itself; the buttons are labelled again.
    connect(&state.privacy(), &PrivacySource::changed, this, &FileBreadcrumb::labelButtons);
    refresh();
}

void FileBreadcrumb::refresh()
{
    const std::optional<SyncFolder> folder = m_state.folder();
    m_root->setIcon(FileGlyphs::icon(Glyph::folderFill, UiTone::accent(palette()), 14));
    // At the folder's root there is nowhere further up to go, so the button is disabled there.
    m_root->setEnabled(!m_state.focusRelativePath().isEmpty());
    m_path->setName(folder ? folder->pathDisplay : QString());

    const QString focus = m_state.focusRelativePath();
    // contentChanged also comes for searches, sorting and arriving listings; keeping the buttons
    // while the directory is the same lets one of them hold the keyboard focus through those.
    if (focus != m_shownFocus || m_segments.size() != m_parts.size()) {
        m_shownFocus = focus;
        m_parts = focus.split(u'/', Qt::SkipEmptyParts);
        qDeleteAll(m_segmentWidgets);
        m_segmentWidgets.clear();
        m_segments.clear();
        for (int i = 0; i < m_parts.size(); ++i) {
            auto* chevron = new QLabel(this);
            chevron->setPixmap(FileGlyphs::icon(Glyph::chevronRight, UiTone::tertiary(palette()), 10).pixmap(10, 10));
            auto* button = new QToolButton(this);
            button->setObjectName(QStringLiteral("breadcrumbSegment%1").arg(i));
            button->setAutoRaise(true);
            button->setFocusPolicy(Qt::StrongFocus);
            // Each button leads to the path up to and including its own part: for "a/b/c" the
            // button at i = 1 holds "a/b". The string is captured by value, so later changes to
            // m_parts do not affect it.
            const QString target = m_parts.mid(0, i + 1).join(u'/');
            connect(button, &QToolButton::clicked, this, [this, target] { m_state.setFocusRelativePath(target); });
            // The root button has index 0, so part 0 takes places 1 and 2 and part 1 takes 3 and
            // 4, each a chevron followed by its button.
            m_row->insertWidget(1 + 2 * i, chevron);
            m_row->insertWidget(2 + 2 * i, button);
            m_segmentWidgets << chevron << button;
            m_segments << button;
        }
    }
    labelButtons();
}

void FileBreadcrumb::labelButtons()
{
    // Privacy mode masks every part of where the browser stands: the folder's name and each
    // directory below it (the path label masks the folder's path).
    const PrivacySource& privacy = m_state.privacy();
    if (const std::optional<SyncFolder> folder = m_state.folder())
        label(*m_root, PrivacyPaint::folderName(privacy, folder->name), QWIDGETSIZE_MAX);
    else
        label(*m_root, {QStringLiteral("根目录"), {}}, QWIDGETSIZE_MAX);
    // A component is cut to 180 pixels, while the root's name above gets no practical limit.
    for (int i = 0; i < m_segments.size() && i < m_parts.size(); ++i)
        label(*m_segments[i], PrivacyPaint::folderName(privacy, m_parts[i]), 180);
}

void FileBreadcrumb::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_root) {
        m_path->setColor(palette().color(QPalette::PlaceholderText));
        // The chevrons are pixmaps tinted with the old palette. Overwriting the remembered
        // directory makes refresh see a change and build them again, which an unchanged focus
        // would skip.
        m_shownFocus = QStringLiteral("\n");
        refresh();
    }
}

} // namespace quillmer
