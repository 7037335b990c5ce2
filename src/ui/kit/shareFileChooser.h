#pragma once

#include "model/shareConfigIO.h"

#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

// The save or open dialog of a share configuration ("shareFileDialog"), window-modal over the
// window of `parent`, opened without an event loop of its own (DialogAnswer).
namespace quillmer::ShareFileChooser {

// The chosen path; none when the user cancelled or the dialog went with its parent. A save
// dialog is one with a proposed file name. `standIn`, when set, answers in the dialog's place.
QCoro::Task<std::optional<QString>> choose(QWidget* parent, ShareConfigIO::FileDialog dialog,
                                           ShareConfigIO::ChooseFile standIn);

} // namespace quillmer::ShareFileChooser
