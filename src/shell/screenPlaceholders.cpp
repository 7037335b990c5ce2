/*
 * Centres the current item's file name in an otherwise empty widget, reading the controller once,
 * at construction.
 */
#include "shell/screenPlaceholders.h"

#include "app/appModel.h"
#include "shell/mediaPreviewController.h"
#include "shell/privacyRedactedName.h"

#include <QFileInfo>
#include <QVBoxLayout>

namespace quillmer {

MediaViewerPlaceholder::MediaViewerPlaceholder(AppModel& model, MediaPreviewController& controller, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mediaViewer"));
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    const QStringList& items = controller.items();
    // value() gives an empty string for an index outside the list, so that case ends in an empty
    // name, as an empty list does.
    const QString path = items.isEmpty() ? QString() : items.value(controller.currentIndex());
    auto* name = new PrivacyRedactedName(model, QFileInfo(path).fileName(), 2, this);
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    column->addStretch();
}

} // namespace quillmer
