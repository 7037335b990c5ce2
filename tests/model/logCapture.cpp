/*
 * Routes Qt's messages through a static handler to the one live capture, which keeps those of its
 * category.
 */
#include "logCapture.h"

#include <QStringList>

#include <cstring>

namespace quillmer::test {

namespace {
LogCapture* current = nullptr;
}

LogCapture::LogCapture(const char* category)
    : m_category(category)
{
    // Set before the handler is installed, so that the first message already finds its capture.
    current = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    current = nullptr;
}

QStringList LogCapture::texts(QtMsgType type) const
{
    QStringList out;
    for (const Message& m : m_messages)
        if (m.type == type)
            out.append(m.text);
    return out;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Messages of other categories are dropped, not passed to the previous handler.
    if (current && context.category && std::strcmp(context.category, current->m_category) == 0)
        current->m_messages.append({type, text});
}

} // namespace quillmer::test
