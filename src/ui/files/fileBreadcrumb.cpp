#include "ui/files/fileBreadcrumb.h"

#include "ui/files/fileBrowserState.h"
#include "ui/files/fileGlyphs.h"
#include "ui/kit/privacyDisplay.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace quillmer {

using FileGlyphs::Glyph;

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
    m_row->addStretch(1);
    m_path = new QLabel(this);
    m_path->setObjectName(QStringLiteral("breadcrumbPath"));
    m_path->setTextFormat(Qt::PlainText);
    m_path->setFont(TypeScale::caption2(font()));
    m_path->setForegroundRole(QPalette::PlaceholderText);
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_path->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_row->addWidget(m_path, 1);
    connect(&state, &FileBrowserState::contentChanged, this, &FileBreadcrumb::refresh);
    connect(&state, &FileBrowserState::privacyModeChanged, this, [this] {
        m_shownFocus = QStringLiteral("\n");
        refresh();
    });
    refresh();
}

void FileBreadcrumb::refresh()
{
    const std::optional<SyncFolder> folder = m_state.folder();
    const bool privacy = m_state.privacyMode();
    // Privacy mode masks every part of where the browser stands: the folder's name, each
    // directory below it and the folder's path.
    m_root->setText(folder ? PrivacyDisplay::shownName(folder->name, privacy) : QStringLiteral("根目录"));
    m_root->setIcon(FileGlyphs::icon(Glyph::folderFill, UiTone::accent(palette()), 14));
    m_root->setEnabled(!m_state.focusRelativePath().isEmpty());
    m_fullPath = folder ? PrivacyDisplay::shownPath(folder->pathDisplay, privacy) : QString();
    // The real path and names are the tooltips, also in privacy mode: pointing at them is how the
    // user asks to see them.
    m_path->setToolTip(folder ? PrivacyDisplay::hoverToolTip(folder->pathDisplay) : QString());
    m_path->setAccessibleDescription(privacy ? m_fullPath : QString());
    m_root->setToolTip(folder && privacy ? PrivacyDisplay::hoverToolTip(folder->name) : QString());
    m_root->setAccessibleDescription(folder && privacy ? m_root->text() : QString());
    elidePath();

    const QString focus = m_state.focusRelativePath();
    if (focus == m_shownFocus && m_segments.size() == focus.split(u'/', Qt::SkipEmptyParts).size())
        return;
    m_shownFocus = focus;
    qDeleteAll(m_segmentWidgets);
    m_segmentWidgets.clear();
    m_segments.clear();
    const QStringList parts = focus.split(u'/', Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        auto* chevron = new QLabel(this);
        chevron->setPixmap(FileGlyphs::icon(Glyph::chevronRight, UiTone::tertiary(palette()), 10).pixmap(10, 10));
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("breadcrumbSegment%1").arg(i));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::StrongFocus);
        const QString title = PrivacyDisplay::shownName(parts[i], privacy);
        const QString shown = button->fontMetrics().elidedText(title, Qt::ElideMiddle, 180);
        button->setText(QString(shown).replace(u'&', QStringLiteral("&&")));
        button->setToolTip(PrivacyDisplay::hoverToolTip(parts[i]));
        button->setAccessibleDescription(privacy ? title : QString());
        const QString target = parts.mid(0, i + 1).join(u'/');
        connect(button, &QToolButton::clicked, this, [this, target] { m_state.setFocusRelativePath(target); });
        m_row->insertWidget(1 + 2 * i, chevron);
        m_row->insertWidget(2 + 2 * i, button);
        m_segmentWidgets << chevron << button;
        m_segments << button;
    }
}

void FileBreadcrumb::elidePath()
{
    const int room = std::max(0, m_path->width());
    m_path->setText(m_path->fontMetrics().elidedText(m_fullPath, Qt::ElideMiddle, room));
}

void FileBreadcrumb::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elidePath();
}

void FileBreadcrumb::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_root) {
        m_shownFocus = QStringLiteral("\n");
        refresh();
    }
}

} // namespace quillmer
