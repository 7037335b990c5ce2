#include "model/shareConfigIO.h"

#include "model/shareConfigError.h"
#include "platform/fileError.h"
#include "platform/privateFile.h"

#include <QFile>

namespace quillmer::ShareConfigIO {

namespace {

const QString kJsonFilter = QStringLiteral("JSON (*.json)");
// A share file is a few hundred bytes. Anything past this limit is the wrong file (a video chosen
// by mistake) and is refused before it is read into memory.
constexpr qint64 kMaxFileSize = 1 << 20;

} // namespace

QByteArray encode(const QuillmerShareConfig& config)
{
    return json::writePretty(config.encode());
}

QuillmerShareConfig decode(const QByteArray& data)
{
    QuillmerShareConfig config;
    try {
        config = json::decodeDocument<QuillmerShareConfig>(data);
    } catch (const json::DecodeError&) {
        throw ShareConfigError(ShareConfigError::Kind::decodeFailed);
    }
    return config.validated();
}

FileDialog exportDialog(const QuillmerShareConfig& config)
{
    // The user name goes into the proposed name as given; only a path separator, which would
    // turn the name into a folder, is replaced.
    QString name = config.username;
    name.replace(u'/', u'_');
    return {QStringLiteral("导出登录配置"), QStringLiteral("文件含 API 与账号密码，请勿发到公开渠道。"),
            QStringLiteral("quillmer_") + name + QStringLiteral(".vantoqshare.json"), kJsonFilter};
}

FileDialog importDialog()
{
    return {QStringLiteral("导入登录配置"), QStringLiteral("选择同事分享的 .vantoqshare.json / .json 配置文件"),
            QString(), kJsonFilter};
}

void exportToFile(const QuillmerShareConfig& config, const QString& path)
{
    const QByteArray bytes = encode(config.validated());
    // The file holds the password: readable by its owner only.
    QString error;
    if (!PrivateFile::write(path, bytes, &error))
        throw FileError(FileError::Operation::write, path, error);
}

QuillmerShareConfig importFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(FileError::Operation::read, path, file.errorString());
    if (file.size() > kMaxFileSize)
        throw ShareConfigError(ShareConfigError::Kind::decodeFailed);
    // A device or pipe reports no size; reading stops one byte past the limit there as well.
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw FileError(FileError::Operation::read, path, file.errorString());
    if (bytes.size() > kMaxFileSize)
        throw ShareConfigError(ShareConfigError::Kind::decodeFailed);
    return decode(bytes);
}

} // namespace quillmer::ShareConfigIO
