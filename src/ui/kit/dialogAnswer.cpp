#include "ui/kit/dialogAnswer.h"

#include <QCoroFuture>
#include <QDialog>
#include <QFuture>
#include <QPromise>

#include <memory>

namespace quillmer::DialogAnswer {

namespace {

// The dialog's answer, given once. Held only by the connection to the dialog's finished signal:
// when the dialog goes unanswered, the connection and with it the last holder go, and the
// answer is Rejected.
class Answer {
public:
    Answer() { m_promise.start(); }
    ~Answer() { give(QDialog::Rejected); }
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

    QFuture<int> future() { return m_promise.future(); }
    void give(int result)
    {
        if (m_given)
            return;
        m_given = true;
        m_promise.addResult(result);
        m_promise.finish();
    }

private:
    QPromise<int> m_promise;
    bool m_given = false;
};

} // namespace

QCoro::Task<int> ask(QDialog* dialog)
{
    QFuture<int> answered;
    {
        // The coroutine keeps only the future: the dialog's end must be able to end the answer.
        auto answer = std::make_shared<Answer>();
        answered = answer->future();
        QObject::connect(dialog, &QDialog::finished, dialog, [answer](int result) { answer->give(result); });
    }
    dialog->open();
    // The future's watcher reports through the event loop, so the caller never resumes inside
    // the dialog's own signal or destructor.
    const int result = co_await answered;
    co_return result;
}

} // namespace quillmer::DialogAnswer
