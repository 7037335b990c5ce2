#pragma once

#include <QCoroTask>

class QDialog;

// How a view waits for a dialog's answer without an event loop of its own: the dialog opens with
// open() (window-modal over its parent) and the awaiting coroutine resumes from the application's
// event loop once the dialog finished.
namespace quillmer::DialogAnswer {

// Opens `dialog` and answers its result. A dialog destroyed unanswered (its parent went first)
// answers QDialog::Rejected, so the caller always resumes; it checks its own QPointers, and the
// dialog's, after the wait. The dialog stays the caller's to delete.
QCoro::Task<int> ask(QDialog* dialog);

} // namespace quillmer::DialogAnswer
