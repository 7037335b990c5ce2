/*
 * Filters the application's events and mends the palette again on each change of it, skipping
 * changes its own write causes.
 */
#include "shell/paletteMender.h"

#include "ui/kit/uiTone.h"

#include <QApplication>
#include <QEvent>

namespace quillmer {

PaletteMender::PaletteMender(QApplication& app)
    : QObject(&app)
{
    app.installEventFilter(this);
    mend();
}

bool PaletteMender::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !m_mending)
        mend();
    return false;
}

void PaletteMender::mend()
{
    const QPalette current = QApplication::palette();
    const QPalette mended = UiTone::mended(current);
    if (mended == current)
        return;
    // setPalette() can deliver the change event before it returns; the flag keeps eventFilter()
    // from entering here again.
    m_mending = true;
    QApplication::setPalette(mended);
    m_mending = false;
}

} // namespace quillmer
