#include "shell/screenPlaceholders.h"

#include "app/appModel.h"
#include "shell/brandIcon.h"
#include "shell/plainText.h"
#include "shell/statusMenu.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillmer {

namespace {

QVBoxLayout* centredColumn(QWidget* owner)
{
    auto* column = new QVBoxLayout(owner);
    column->setSpacing(10);
    column->addStretch();
    auto* mark = new QLabel(owner);
    mark->setPixmap(BrandIcon::icon().pixmap(64, 64));
    mark->setAlignment(Qt::AlignCenter);
    mark->setAccessibleName(QStringLiteral("quillmer"));
    column->addWidget(mark);
    auto* title = new QLabel(QStringLiteral("quillmer"), owner);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    return column;
}

QLabel* caption(const QString& text, QWidget* owner)
{
    auto* label = new QLabel(text, owner);
    PlainText::makePlain(*label);
    label->setAlignment(Qt::AlignCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

LoginViewPlaceholder::LoginViewPlaceholder(AppModel&, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loginView"));
    QVBoxLayout* column = centredColumn(this);
    column->addWidget(caption(QStringLiteral("未登录"), this));
    column->addStretch();
}

MainSyncViewPlaceholder::MainSyncViewPlaceholder(AppModel& model, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mainSyncView"));
    QVBoxLayout* column = centredColumn(this);
    auto* account = caption(QStringLiteral("账号：") + StatusMenu::accountName(model), this);
    account->setObjectName(QStringLiteral("mainSyncViewAccount"));
    column->addWidget(account);
    column->addStretch();
}

} // namespace quillmer
