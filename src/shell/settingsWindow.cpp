#include "shell/settingsWindow.h"

#include "shell/brandIcon.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollArea>
#include <QStackedWidget>

namespace quillmer {

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowIcon(BrandIcon::icon());
    setMinimumSize(640, 420);
    resize(720, 480);

    m_sidebar = new QListWidget(this);
    m_sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    m_sidebar->setAccessibleName(QStringLiteral("设置分区"));
    m_sidebar->setMinimumWidth(168);
    m_sidebar->setMaximumWidth(240);
    m_sidebar->setSpacing(3);
    // Room around each two-line row, so a subtitle does not run into the next section's title.
    m_sidebar->setStyleSheet(QStringLiteral("QListWidget#settingsSidebar::item { padding: 6px 10px; }"));
    m_detail = new QStackedWidget(this);
    m_detail->setObjectName(QStringLiteral("settingsDetail"));

    for (SettingsSection section : SettingsSections::all()) {
        auto* row = new QListWidgetItem(SettingsSections::title(section) + u'\n' + SettingsSections::subtitle(section));
        row->setToolTip(SettingsSections::subtitle(section));
        m_sidebar->addItem(row);
        auto* scroll = new QScrollArea(m_detail);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* host = new QWidget(scroll);
        host->setObjectName(QStringLiteral("settingsPane.") + SettingsSections::rawValue(section));
        host->setMaximumWidth(560 + 40);
        host->setContentsMargins(20, 20, 20, 20);
        scroll->setWidget(host);
        m_detail->addWidget(scroll);
        m_panes.insert(section, host);
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_sidebar);
    layout->addWidget(m_detail, 1);

    connect(m_sidebar, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < SettingsSections::all().size())
            setSection(SettingsSections::all().at(row));
    });
    m_sidebar->setCurrentRow(0);
    setSection(SettingsSection::account);
}

void SettingsWindow::setSection(SettingsSection section)
{
    m_section = section;
    const int row = int(SettingsSections::all().indexOf(section));
    if (m_sidebar->currentRow() != row)
        m_sidebar->setCurrentRow(row);
    m_detail->setCurrentIndex(row);
    setWindowTitle(SettingsSections::title(section));
}

void SettingsWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

} // namespace quillmer
