/*
 * Checks the updater's rules that can be decided without a server: version order, build numbers,
 * download addresses, the manifest's decoding and the name of the cache file. The tests call the
 * functions directly, mostly over tables of cases, and stream the input into the failure message
 * so that a failing row can be told from its neighbours. They share no fixture: a test that needs
 * an UpdateEnvironment makes its own and fills in the fields its rule reads. The cache test works
 * on real directories, inside a temporary folder.
 */
#include "support/tempDir.h"
#include "system/appUpdateService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

using namespace AppUpdateService;

// Pieces compare as numbers, so 10 beats 9 in "2.10" against "2.9", and a missing piece counts as
// 0. A piece that is no integer is dropped rather than read as 0, which moves the later ones left.
// Signs are read: "+3.-1" is [3, -1], below "3", which stands for [3, 0].
TEST(UpdateRules, ComparesVersionsPieceByPiece)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"2.10", "2.9", 1}, {"1.2", "1.2.0", 0},      {"1.2.1", "1.2", 1},
        {"1..2", "1.2", 0}, {"1.2-beta.3", "1.3", 0}, // "2-beta" is dropped: [1, 3]
        {"v1.2", "2", 0}, // "v1" is dropped: [2]
        {"1. 2", "1", 0}, // " 2" is not a plain integer
        {"+3.-1", "3", -1}, {"0.9", "1.0", -1},       {"", "0", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareVersion(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected) << c.a << " vs " << c.b;
        // The swapped pair must give the exact negation, so an order that holds in one direction
        // only fails here, and equal versions stay 0 both ways.
        EXPECT_EQ(compareVersion(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

// Unreadable text gives 0, so the result alone does not tell it from a real "0". A leading sign is
// allowed; spaces, fractions, hex prefixes and trailing letters are not.
TEST(UpdateRules, ReadsBuildNumbersOnlyWhenPlainDecimal)
{
    EXPECT_EQ(parseBuildNumber(QStringLiteral("118")), 118);
    EXPECT_EQ(parseBuildNumber(QStringLiteral("+7")), 7);
    EXPECT_EQ(parseBuildNumber(QStringLiteral("-3")), -3);
    // This is the largest signed 64-bit value. The list below holds the number one above it, which
    // must read as 0 and neither wrap nor stop at the limit.
    EXPECT_EQ(parseBuildNumber(QStringLiteral("9223372036854775807")), Q_INT64_C(9223372036854775807));
    for (const char* bad : {"", "12a", " 12", "1.0", "9223372036854775808", "+", "0x10"})
        EXPECT_EQ(parseBuildNumber(QString::fromUtf8(bad)), 0) << bad;
}

TEST(UpdateRules, ResolvesDownloadAddressesAgainstTheSite)
{
    UpdateEnvironment environment;
    // The root has a path and no trailing slash. Plain URL resolution would replace the "q", so
    // the cases below also show that it is kept.
    environment.siteRoot = QUrl(QStringLiteral("https://dl.example.com/q"));
    struct Case {
        const char* raw;
        const char* expected;
    };
    // A leading slash means the site root, not the host's root: "/files/x.tar.gz" lands under
    // "/q". Other relative names start from "/q/downloads/", so "../x.tar.gz" climbs one level to
    // "/q/x.tar.gz". Surrounding whitespace is removed first.
    const Case cases[] = {
        {"  https://cdn.example.com/a.tar.gz \n", "https://cdn.example.com/a.tar.gz"},
        {"http://cdn.example.com/a.tar.gz", "http://cdn.example.com/a.tar.gz"},
        {"/files/x.tar.gz", "https://dl.example.com/q/files/x.tar.gz"},
        {"x.tar.gz", "https://dl.example.com/q/downloads/x.tar.gz"},
        {"../x.tar.gz", "https://dl.example.com/q/x.tar.gz"},
        // Not recognised by the prefix test, but a reference with a scheme resolves to itself.
        {"HTTPS://cdn.example.com/a.tar.gz", "https://cdn.example.com/a.tar.gz"},
        {"ftp://cdn.example.com/a.tar.gz", "ftp://cdn.example.com/a.tar.gz"},
    };
    for (const Case& c : cases) {
        const auto resolved = resolveURL(QString::fromUtf8(c.raw), environment);
        // An assertion that ends the test, because the next line dereferences the optional.
        ASSERT_TRUE(resolved) << c.raw;
        EXPECT_EQ(resolved->toString(), QString::fromUtf8(c.expected)) << c.raw;
    }
    // None of these names a usable host, so there is no address at all. An ftp address does
    // resolve above; turning it down is left to unsafeAddressReason.
    for (const char* bad : {"https://", "http://exa mple.com/x", "file:///etc/passwd"})
        EXPECT_FALSE(resolveURL(QString::fromUtf8(bad), environment)) << bad;
    EXPECT_EQ(environment.manifestUrl().toString(),
              QStringLiteral("https://dl.example.com/q/downloads/linux-version.json"));
}

// Fetching an image that nothing verifies would install whatever arrives: plain http is only
// accepted with a digest to check, other schemes never.
TEST(UpdateRules, AcceptsOnlyHttpsOrHttpWithADigest)
{
    struct Case {
        const char* url;
        std::optional<QString> sha256;
        bool accepted;
    };
    // "ab12" is enough here, since this rule asks only whether a digest is given, not whether it
    // is well formed. One made of whitespace counts as none, just like an absent one.
    const Case cases[] = {
        {"https://h/x.tar.gz", std::nullopt, true},          {"http://h/x.tar.gz", QStringLiteral("ab12"), true},
        {"http://h/x.tar.gz", std::nullopt, false},          {"http://h/x.tar.gz", QStringLiteral(" \n"), false},
        {"ftp://h/x.tar.gz", QStringLiteral("ab12"), false}, {"file:///tmp/x.tar.gz", QStringLiteral("ab12"), false},
    };
    for (const Case& c : cases) {
        AvailableUpdate update;
        update.manifest.sha256 = c.sha256;
        // The URL is set directly instead of through resolveURL, so the file address reaches this
        // rule too.
        update.dmgURL = QUrl(QString::fromUtf8(c.url));
        // The function returns the reason for a refusal; no value means that the address is
        // accepted, hence the negation.
        EXPECT_EQ(!unsafeAddressReason(update).has_value(), c.accepted) << c.url;
    }
}

TEST(UpdateRules, DecodesTheManifestAllOrNothing)
{
    // The unknown key "extra" is ignored, so a manifest can gain fields without breaking clients
    // that do not know them.
    const Manifest full = json::decodeDocument<Manifest>(
        R"({"version":"2.1.0","build":120,"notes":" 新功能\n","dmg_url":"q.tar.gz","sha256":"AB","min_macos":"12","extra":1})");
    EXPECT_EQ(full.version, QStringLiteral("2.1.0"));
    EXPECT_EQ(full.build, 120);
    EXPECT_EQ(full.sha256, QStringLiteral("AB"));
    EXPECT_EQ(full.min_macos, QStringLiteral("12"));
    // notes() trims the text, while the manifest's field keeps it as sent. The extra parentheses
    // keep the macro from splitting its argument at the comma inside the braces.
    EXPECT_EQ((AvailableUpdate{full, {}}.notes()), QStringLiteral("新功能"));

    // For an optional field an explicit null is the same as a missing key. Without notes, or with
    // blank ones as below, a fixed sentence takes their place.
    const Manifest bare = json::decodeDocument<Manifest>(R"({"version":"2","dmg_url":"q","notes":null,"build":null})");
    EXPECT_FALSE(bare.build);
    EXPECT_EQ((AvailableUpdate{bare, {}}.notes()), QStringLiteral("修复与改进。"));
    Manifest blank = bare;
    blank.notes = QStringLiteral(" \n\t ");
    EXPECT_EQ((AvailableUpdate{blank, {}}.notes()), QStringLiteral("修复与改进。"));

    // Notes are shown whole in a dialog: only their beginning is.
    Manifest chatty = bare;
    chatty.notes = QString(5000, u'长');
    const QString longNotes = AvailableUpdate{chatty, {}}.notes();
    // The 5000 characters form a single line, so the character limit does the cutting here; the
    // one on top is the ellipsis.
    EXPECT_EQ(longNotes.size(), AvailableUpdate::maxNotesCharacters + 1);
    EXPECT_TRUE(longNotes.endsWith(u'…'));
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines.append(QStringLiteral("第 %1 行").arg(i));
    chatty.notes = lines.join(u'\n');
    // These lines are short, so the line limit cuts first. The ellipsis follows the last kept line
    // directly, with no line break between them.
    EXPECT_EQ((AvailableUpdate{chatty, {}}.notes()), lines.mid(0, AvailableUpdate::maxNotesLines).join(u'\n') + u'…');
    // Exactly the permitted number of lines is not too many: the text comes back whole, without an
    // ellipsis.
    chatty.notes = lines.mid(0, AvailableUpdate::maxNotesLines).join(u'\n');
    EXPECT_EQ((AvailableUpdate{chatty, {}}.notes()), *chatty.notes);

    // Both required keys are tried as missing, then values of the wrong type, then a document that
    // is no object. A wrong type in an optional field also throws; it is not treated as absent.
    for (const char* bad :
         {R"({"dmg_url":"q"})", R"({"version":"2"})", R"({"version":"2","dmg_url":"q","build":"120"})",
          R"({"version":2,"dmg_url":"q"})", R"({"version":"2","dmg_url":"q","sha256":5})", "[]"})
        EXPECT_THROW(json::decodeDocument<Manifest>(bad), json::DecodeError) << bad;
}

// The version goes into a file name: a "/" or "../" in it must not reach outside the cache.
TEST(UpdateRules, KeepsTheCacheFileInsideTheCacheFolder)
{
    test::TempDir temp;
    UpdateEnvironment environment;
    // Nothing has made this directory yet. Asking for the path creates it together with its
    // parents, which the isDir check below relies on.
    environment.cacheHome = temp.filePath(QStringLiteral("cache"));
    const QString folder = temp.filePath(QStringLiteral("cache/com.vantoq.quillmer/updates"));

    EXPECT_EQ(cacheFilePath(QStringLiteral("1.4.2"), environment),
              folder + QStringLiteral("/quillmer-1.4.2-update.tar.gz"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    struct Case {
        const char* version;
        const char* name;
    };
    // Slashes, spaces, "~" and characters outside ASCII each become one "_", so the two characters
    // of "版本" give "__". Dots stay, since ".." without a slash is just part of a name. An empty
    // version still gives a usable name.
    const Case cases[] = {
        {"../../../.bashrc", "quillmer-.._.._.._.bashrc-update.tar.gz"},
        {"1.0/../../x", "quillmer-1.0_.._.._x-update.tar.gz"},
        {"2.0 beta+1~rc", "quillmer-2.0_beta+1_rc-update.tar.gz"},
        {"版本", "quillmer-__-update.tar.gz"},
        {"", "quillmer--update.tar.gz"},
    };
    for (const Case& c : cases) {
        const QString path = cacheFilePath(QString::fromUtf8(c.version), environment);
        EXPECT_EQ(path, folder + u'/' + QString::fromUtf8(c.name)) << c.version;
        // Comparing the parent directory as well catches a separator that survived in the name.
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder) << c.version;
    }
}

// The running client's version is the project's, its build and the site come from the build.
TEST(UpdateRules, TheRunningClientDescribesItselfFromTheBuild)
{
    const UpdateEnvironment running = UpdateEnvironment::fromBuild();
    // The expected values are macros handed in by the build. They have to be string literals, as
    // QStringLiteral needs one and the site is joined to its path by literal concatenation.
    EXPECT_EQ(running.localVersion, QStringLiteral(QUILLMER_TEST_VERSION));
    EXPECT_EQ(running.localBuild, parseBuildNumber(QStringLiteral(QUILLMER_TEST_BUILD)));
    EXPECT_EQ(running.manifestUrl().toString(),
              QStringLiteral(QUILLMER_TEST_UPDATE_SITE "/downloads/linux-version.json"));
    // The running program is the test binary, so its own directory and name are expected here, not
    // those of the client.
    EXPECT_EQ(running.appDir, QCoreApplication::applicationDirPath());
    EXPECT_EQ(running.executableName, QStringLiteral("quillmer_system_tests"));
    EXPECT_TRUE(QDir::isAbsolutePath(running.cacheHome));
    EXPECT_TRUE(QDir::isAbsolutePath(running.stateHome));
}

} // namespace
} // namespace quillmer
