/*
 * Builds the settings window as a sidebar of sections beside a stack of scrollable pages, one page
 * per section. Rows and pages are added in the same loop over SettingsSections::all(), so one
 * index serves both. Selecting a row and calling setSection lead to the same state, with list,
 * page and title in step. The window takes two forms: an ordinary window, or a dialog with its own
 * close bar and Escape shortcut. Showing it notifies the general and account panes, and an
 * accepted close emits closed.
 */
#include "shell/settingsWindow.h"

#include "shell/brandIcon.h"
#include "shell/settings/accountPane.h"
#include "shell/settings/generalPane.h"
#include "shell/settings/settingsForm.h"
#include "shell/settings/settingsSidebarDelegate.h"
#include "shell/settings/uploadPane.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillmer {

SettingsWindow::SettingsWindow(AppModel& model, bool showsCloseButton, QWidget* parent, Hooks hooks)
    : QWidget(parent, showsCloseButton ? Qt::Dialog : Qt::Window)
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowIcon(BrandIcon::icon());
    // Both forms open at 720 by 520, since 520 exceeds either minimum height; the minimum only
    // limits how far the user can shrink the window.
    const int minimumHeight = showsCloseButton ? 480 : 420;
    setMinimumSize(640, minimumHeight);
    resize(720, std::max(minimumHeight, 520));
    // Window modality blocks the parent window, so it is set only when there is one. It has to be
    // set before the window is shown to take effect.
    if (showsCloseButton && parent)
        setWindowModality(Qt::WindowModal);

    m_sidebar = new QListWidget(this);
    m_sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    m_sidebar->setAccessibleName(QStringLiteral("设置分区"));
    m_sidebar->setItemDelegate(new SettingsSidebarDelegate(m_sidebar));
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_detail = new QStackedWidget(this);
    m_detail->setObjectName(QStringLiteral("settingsDetail"));

    // Only the dialog form gives the account pane a way to close the window; otherwise the
    // function passed is empty.
    const std::function<void()> dismiss = showsCloseButton ? std::function<void()>([this] { close(); }) : nullptr;
    m_account = new AccountPane(model, hooks.chooseFile, dismiss);
    // A launch-at-login setup supplied through the hooks takes the place of the standard one.
    m_general = new GeneralPane(model, hooks.launchAtLogin ? *hooks.launchAtLogin : LaunchAtLogin::Setup::standard());
    m_upload = new UploadPane(model);
    m_sync = new SyncPane(model);
    // Every section in all() needs an entry here. For a missing one, content.value() would return
    // null and the loop below would dereference it.
    const QMap<SettingsSection, QWidget*> content{{SettingsSection::account, m_account},
                                                  {SettingsSection::general, m_general},
                                                  {SettingsSection::upload, m_upload},
                                                  {SettingsSection::sync, m_sync}};

    for (SettingsSection section : SettingsSections::all()) {
        auto* row = new QListWidgetItem(SettingsSections::title(section));
        // The title is the item's normal text, while the sidebar delegate's two roles carry the
        // subtitle and the raw name that picks the mark.
        row->setData(SettingsSidebarDelegate::subtitleRole, SettingsSections::subtitle(section));
        row->setData(SettingsSidebarDelegate::symbolRole, SettingsSections::rawValue(section));
        row->setToolTip(SettingsSections::subtitle(section));
        m_sidebar->addItem(row);
        auto* scroll = new QScrollArea(m_detail);
        scroll->setObjectName(QStringLiteral("settingsScroll.") + SettingsSections::rawValue(section));
        // The host follows the width of the viewport, so a page scrolls only vertically and the
        // horizontal bar can stay off.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setBackgroundRole(QPalette::Window);
        auto* host = new QWidget(scroll);
        host->setObjectName(QStringLiteral("settingsPane.") + SettingsSections::rawValue(section));
        auto* hostLayout = new QHBoxLayout(host);
        hostLayout->setContentsMargins(20, 20, 20, 20);
        QWidget* pane = content.value(section);
        // With margins of 20 on both sides, a host 700 wide leaves 660, of which the pane takes
        // 560.
        pane->setMaximumWidth(560);
        // The pane fills the width up to its 560 points; the rest stays empty on the right.
        hostLayout->addWidget(pane, 1);
        hostLayout->addStretch(0);
        scroll->setWidget(host);
        m_detail->addWidget(scroll);
        // The map holds the host widget with its margins, not the pane inside it.
        m_panes.insert(section, host);
    }
    auto* sidebarColumn = new QWidget(this);
    sidebarColumn->setObjectName(QStringLiteral("settingsSidebarColumn"));
    sidebarColumn->setMinimumWidth(168);
    sidebarColumn->setMaximumWidth(240);
    sidebarColumn->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* sidebarStack = new QVBoxLayout(sidebarColumn);
    sidebarStack->setContentsMargins(0, 0, 0, 0);
    sidebarStack->setSpacing(0);
    if (showsCloseButton)
        sidebarStack->addWidget(closeBar());
    sidebarStack->addWidget(m_sidebar, 1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The column has no stretch and the detail has 1, so extra window width goes to the detail.
    layout->addWidget(sidebarColumn, 0);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: palette(midlight);"));
    layout->addWidget(divider);
    layout->addWidget(m_detail, 1);

    // Connected after the rows and pages exist, so a selection always finds its page. The list
    // reports row -1 when nothing is current, which the range check drops.
    connect(m_sidebar, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < SettingsSections::all().size())
            setSection(SettingsSections::all().at(row));
    });
    m_sidebar->setCurrentRow(0);
    setSection(SettingsSection::account);
}

// Called only for the dialog form, so the close button and the Escape shortcut are created only
// there. Both go through close() and therefore through closeEvent.
QWidget* SettingsWindow::closeBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("settingsCloseBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(0);
    row->addWidget(new FormLabel(QStringLiteral("设置"), TypeScale::body(QApplication::font(), QFont::Bold),
                                 UiTone::Role::primary),
                   0, Qt::AlignVCenter);
    row->addStretch();
    m_closeButton = new QPushButton(QStringLiteral("关闭"), bar);
    m_closeButton->setObjectName(QStringLiteral("settingsCloseButton"));
    m_closeButton->setAutoDefault(false);
    row->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    // Escape closes the sheet (a dialog over it, such as the password sheet, takes its own Escape).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    return bar;
}

// Can be entered from the sidebar or from code. When the row differs, setCurrentRow emits
// currentRowChanged and calls this method again with the same section; by then the row matches, so
// the nested call goes no further and the outer one repeats its settings without effect.
void SettingsWindow::setSection(SettingsSection section)
{
    m_section = section;
    const int row = int(SettingsSections::all().indexOf(section));
    if (m_sidebar->currentRow() != row)
        m_sidebar->setCurrentRow(row);
    m_detail->setCurrentIndex(row);
    setWindowTitle(SettingsSections::title(section));
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. The panes are told only when the application itself shows the window.
    if (!event->spontaneous()) {
        m_general->appear();
        m_account->appear();
    }
}

void SettingsWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // closed is emitted only once the close has been accepted, so an ignored close event does not
    // announce a window that is still open.
    if (event->isAccepted())
        emit closed();
}

} // namespace quillmer
