/*
 * Lets a test check what was logged. Only one capture may live at a time, since the handler is
 * global to the process.
 */
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace quillmer::test {

// Collects the messages of one logging category while it lives.
class LogCapture {
public:
    struct Message {
        QtMsgType type;
        QString text;
    };

    explicit LogCapture(const char* category);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QList<Message>& messages() const { return m_messages; }
    QStringList texts(QtMsgType type) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);

    // Only the pointer is kept, so the text must outlive the capture, as a literal does.
    const char* m_category;
    QList<Message> m_messages;
    QtMessageHandler m_previous;
};

} // namespace quillmer::test
