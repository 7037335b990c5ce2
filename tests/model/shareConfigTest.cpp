/*
 * Checks how share settings are validated, turned into JSON and moved through files. The
 * validation tests damage one good configuration and read back the error kind, which names the
 * check that fired first. Later tests go through encode, decode, export and import, with real
 * files in a temporary folder. Faulty settings surface as ShareConfigError, file system failures
 * as FileError.
 */
#include "model/shareConfigIO.h"

#include "model/shareConfigError.h"
#include "platform/fileError.h"
#include "storeFixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quillmer;
using Kind = ShareConfigError::Kind;

namespace {

// A configuration that passes validation, used as the base for changes. The values are positional:
// format, version, exported_at, api_base_url, username, password.
QuillmerShareConfig valid()
{
    return {QStringLiteral("quillmer_share"),
            1,
            QStringLiteral("2026-12-05T15:20:00Z"),
            QStringLiteral("https://sync.example"),
            QStringLiteral("zhang"),
            QStringLiteral("pw")};
}

// Turns the outcome of f into a value that can be compared: the error kind, or nullopt when
// nothing was thrown. Exceptions of other types pass through and fail the test.
std::optional<Kind> failureOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ShareConfigError& e) {
        return e.kind();
    }
    return std::nullopt;
}

} // namespace

// The checks run in the order format, missing address, missing user name, missing password,
// unusable address, and the first failure decides the kind. Several cases carry a second, later
// fault to pin that order.
TEST(ShareConfig, ValidationChecksInItsOrder)
{
    struct Case {
        const char* name;
        std::function<void(QuillmerShareConfig&)> change;
        std::optional<Kind> expected;
    } cases[] = {
        {"format differs in case only", [](auto& c) { c.format = QStringLiteral("Quillmer_Share"); },
         Kind::invalidFormat},
        {"format before every other check", [](auto& c) { c = {QStringLiteral("other"), 1, {}, {}, {}, {}}; },
         Kind::invalidFormat},
        {"older format name", [](auto& c) { c.format = QStringLiteral("quillmer_config"); }, std::nullopt},
        {"blank address",
         [](auto& c) {
             // Spaces, slashes and the newline count for nothing, so this is a missing address and
             // not a bad one. The user name is emptied as well to show that the address is checked
             // before it.
             c.api_base_url = QStringLiteral(" // \n");
             c.username.clear();
         },
         Kind::missingAPI},
        {"blank user name",
         [](auto& c) {
             c.username = QStringLiteral(" \t");
             c.password.clear();
         },
         Kind::missingUsername},
        {"empty password",
         [](auto& c) {
             // The ftp address would fail too, but its scheme is judged only after the password is
             // found to be present.
             c.password.clear();
             c.api_base_url = QStringLiteral("ftp://x");
         },
         Kind::missingPassword},
        {"unusable address last", [](auto& c) { c.api_base_url = QStringLiteral("ftp://files.example"); },
         Kind::badAPIURL},
        {"blank password passes", [](auto& c) { c.password = QStringLiteral(" "); }, std::nullopt},
    };
    for (const Case& c : cases) {
        QuillmerShareConfig config = valid();
        c.change(config);
        EXPECT_EQ(failureOf([&] { config.validated(); }), c.expected) << c.name;
    }
}

TEST(ShareConfig, ValidatedNormalisesTheAddressAndTrimsOnlyTheUserName)
{
    QuillmerShareConfig config = valid();
    config.api_base_url = QStringLiteral("  sync.example:8443/api/ ");
    config.username = QStringLiteral(" 张三\n");
    config.password = QStringLiteral(" p ");
    // Copied after the edits, so the expected password keeps its spaces.
    QuillmerShareConfig expected = config;
    expected.api_base_url = QStringLiteral("https://sync.example:8443/api");
    expected.username = QStringLiteral("张三");
    EXPECT_EQ(config.validated(), expected);
    EXPECT_EQ(ShareConfigError(Kind::badAPIURL).description(), QStringLiteral("API 地址无效（需 http/https）"));
}

TEST(ShareConfig, EncodesSortedAndPrettyWithoutAnAbsentExportTime)
{
    const QByteArray bytes = ShareConfigIO::encode(valid());
    const QList<QByteArray> order{"api_base_url", "exported_at", "format", "password", "username", "version"};
    // Starting at -1 also catches a missing first key, because indexOf then returns -1, which is
    // not greater.
    qsizetype last = -1;
    for (const QByteArray& key : order) {
        const qsizetype at = bytes.indexOf(QByteArray('"' + key + '"'));
        EXPECT_GT(at, last) << key.constData();
        last = at;
    }
    EXPECT_TRUE(bytes.contains('\n'));

    QuillmerShareConfig noTime = valid();
    // An absent time is left out of the JSON, and decoding brings it back as absent.
    noTime.exported_at.reset();
    const QByteArray withoutTime = ShareConfigIO::encode(noTime);
    EXPECT_FALSE(withoutTime.contains("exported_at"));
    EXPECT_EQ(ShareConfigIO::decode(withoutTime), noTime);
}

// A wrong shape gives decodeFailed: bad JSON, a root that is not an object, a missing member or a
// version of the wrong type. Once the shape is right, validation gives its own kinds. Version 9
// and the unknown member x are no reason to refuse a file.
TEST(ShareConfig, DecodeTellsUnreadableFilesFromInvalidSettings)
{
    struct Case {
        const char* bytes;
        std::optional<Kind> expected;
    } cases[] = {
        {R"({"format":"quillmer_share","api_base_url":"a.example","username":"u","password":"p"})", Kind::decodeFailed},
        {R"({"format":"quillmer_share","version":"1","api_base_url":"a.example","username":"u","password":"p"})",
         Kind::decodeFailed},
        {R"({"format":"quillmer_share","version":1,"api_base_url":"a.example","username":"u"})", Kind::decodeFailed},
        {"not json", Kind::decodeFailed},
        {"[1]", Kind::decodeFailed},
        {R"({"format":"QUILLMER_SHARE","version":1,"api_base_url":"","username":"","password":""})",
         Kind::invalidFormat},
        {R"({"format":"quillmer_share","version":9,"api_base_url":"a.example","username":"u","password":"p","x":1})",
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf([&] { ShareConfigIO::decode(c.bytes); }), c.expected) << c.bytes;
}

TEST(ShareConfig, ExportAndImportThroughAFile)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.vantoqshare.json"));
    // 23:20:00.500 at eight hours ahead of UTC becomes 15:20:00Z, with the half second dropped.
    QuillmerShareConfig config = QuillmerShareConfig::forExport(
        QStringLiteral("sync.example/"), QStringLiteral(" 王五 "), QStringLiteral("secret"),
        QDateTime(QDate(2026, 12, 5), QTime(23, 20, 0, 500), QTimeZone(8 * 3600)));
    EXPECT_EQ(config.exported_at, QStringLiteral("2026-12-05T15:20:00Z"));

    // The user name is still as typed here, so the proposed file name has its spaces. Trimming
    // shows only in the written file.
    const ShareConfigIO::FileDialog shown = ShareConfigIO::exportDialog(config);
    EXPECT_EQ(shown.title, QStringLiteral("导出登录配置"));
    EXPECT_EQ(shown.message, QStringLiteral("文件含 API 与账号密码，请勿发到公开渠道。"));
    EXPECT_EQ(shown.proposedFileName, QStringLiteral("quillmer_ 王五 .vantoqshare.json"));
    ShareConfigIO::exportToFile(config, path);

    // Read with Qt's parser and not with importFromFile, so that a mistake shared by writer and
    // reader can't hide.
    const QJsonObject written = QJsonDocument::fromJson(test::readAll(path)).object();
    EXPECT_EQ(written.value(QStringLiteral("api_base_url")).toString(), QStringLiteral("https://sync.example"));
    EXPECT_EQ(written.value(QStringLiteral("username")).toString(), QStringLiteral("王五"));
    EXPECT_EQ(written.value(QStringLiteral("version")).toInt(), 1);

    EXPECT_EQ(ShareConfigIO::importDialog().title, QStringLiteral("导入登录配置"));
    EXPECT_TRUE(ShareConfigIO::importDialog().proposedFileName.isEmpty());
    const QuillmerShareConfig imported = ShareConfigIO::importFromFile(path);
    EXPECT_EQ(imported, config.validated());
}

TEST(ShareConfig, InvalidExportsWriteNothing)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("out.json"));
    QuillmerShareConfig noPassword = valid();
    noPassword.password.clear();
    // Validation has to come before the file is opened, or a refused export could leave an empty
    // file behind.
    EXPECT_EQ(failureOf([&] { ShareConfigIO::exportToFile(noPassword, path); }), Kind::missingPassword);
    EXPECT_EQ(ShareConfigError(Kind::cancelled).description(), QStringLiteral("已取消"));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(ShareConfig, AHugeFileIsRefusedWithoutBeingRead)
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("movie.json"), ShareConfigIO::encode(valid()));
    QFile file(path);
    // The cast matters, as 4 GiB does not fit in a 32-bit int. The test stops if resizing fails,
    // because the unchanged file is a valid configuration and would import without error.
    ASSERT_TRUE(file.resize(qint64(4) << 30)); // sparse: takes no disk space
    // A device reports no size at all and never ends.
    for (const QString& chosen : {path, QStringLiteral("/dev/zero")}) {
        EXPECT_EQ(failureOf([&] { ShareConfigIO::importFromFile(chosen); }), Kind::decodeFailed)
            << chosen.toStdString();
    }
}

TEST(ShareConfig, FileErrorsPassThroughAsTheSystemReportsThem)
{
    test::TempDir dir;
    EXPECT_THROW(ShareConfigIO::importFromFile(dir.filePath(QStringLiteral("missing.json"))), FileError);
    // A plain file stands where the export path needs a folder, so writing fails although the
    // settings are valid.
    dir.write(QStringLiteral("blocker"), "a file");
    EXPECT_THROW(ShareConfigIO::exportToFile(valid(), dir.filePath(QStringLiteral("blocker/out.json"))), FileError);
}
