// The layer table in docs/ARCHITECTURE.md is the rule for which folder of src/ (and the
// simulator in tests/peer) may include which: these tests read the table and every source file
// and fail on an include the table does not allow, and on a folder the table does not name.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextStream>

#include <gtest/gtest.h>

#include <string>

namespace {

const QString sourceRoot = QStringLiteral(QUILLMER_SOURCE_DIR);

// Folder below src/ (as "platform/http3") -> the folders it may include, itself and every layer
// reachable through its "may use" cell.
using LayerRules = QMap<QString, QSet<QString>>;

LayerRules readLayerTable()
{
    QFile doc(sourceRoot + "/docs/ARCHITECTURE.md");
    if (!doc.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // "| src/<folder> | library | holds | may use |", and the simulator's "| tests/peer | ..."
    static const QRegularExpression row(
        QStringLiteral(R"(^\|\s*(?:src|tests)/([a-z0-9/]+)\s*\|[^|]*\|[^|]*\|([^|]*)\|)"));
    static const QRegularExpression word(QStringLiteral("[a-z0-9/]+"));
    QMap<QString, QStringList> direct;
    QTextStream in(&doc);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QRegularExpressionMatch m = row.match(line);
        if (!m.hasMatch())
            continue;
        QStringList uses;
        for (auto it = word.globalMatch(m.captured(2)); it.hasNext();)
            uses << it.next().captured();
        direct.insert(m.captured(1), uses);
    }
    LayerRules rules;
    for (auto it = direct.cbegin(); it != direct.cend(); ++it) {
        QSet<QString> reach{it.key()};
        QStringList pending = it.value();
        while (!pending.isEmpty()) {
            const QString next = pending.takeFirst();
            // Words of the cell that are not layers (QtCore, OpenSSL) are libraries, not rules.
            if (!direct.contains(next) || reach.contains(next))
                continue;
            reach.insert(next);
            pending << direct.value(next);
        }
        rules.insert(it.key(), reach);
    }
    return rules;
}

// The layer a path below src/ belongs to: the longest layer folder that holds it.
QString layerOf(const QString& relativePath, const LayerRules& rules)
{
    QString best;
    for (auto it = rules.cbegin(); it != rules.cend(); ++it) {
        const QString& folder = it.key();
        if (relativePath.startsWith(folder + '/') && folder.size() > best.size())
            best = folder;
    }
    return best;
}

TEST(Layering, EveryBuiltFolderOfSrcHasARowInTheTable)
{
    const LayerRules rules = readLayerTable();
    ASSERT_FALSE(rules.isEmpty()) << "no layer table found in docs/ARCHITECTURE.md";
    const QString src = sourceRoot + "/src/";
    for (QDirIterator it(src, {QStringLiteral("CMakeLists.txt")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString folder = it.next().mid(src.size()).chopped(QStringLiteral("/CMakeLists.txt").size());
        EXPECT_TRUE(rules.contains(folder)) << "src/" << folder.toStdString() << " has no row in the layer table";
    }
}

// Checks every quoted include of the sources below `root` (src/ or tests/) that lie in `folder`,
// but for the test files (`*Test.cpp`) when `skipTests`, against the row of the layer each belongs
// to; returns how many includes it checked.
int checkIncludes(const QString& root, const QString& folder, const LayerRules& rules, bool skipTests)
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"([^"]+)")re"));
    int checked = 0;
    for (QDirIterator it(root + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        if (skipTests && path.endsWith(QStringLiteral("Test.cpp")))
            continue;
        const std::string shown = QDir(sourceRoot).relativeFilePath(path).toStdString();
        const QString owner = layerOf(path.mid(root.size()), rules);
        EXPECT_FALSE(owner.isEmpty()) << shown << " lies in no layer of the table";
        if (owner.isEmpty())
            continue;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << shown;
        QTextStream in(&file);
        for (int lineNumber = 1; !in.atEnd(); ++lineNumber) {
            const QRegularExpressionMatch m = include.match(in.readLine());
            if (!m.hasMatch())
                continue;
            const QString target = layerOf(m.captured(1), rules);
            // A bare "file.h" is the folder's own; anything else must name a layer.
            if (target.isEmpty() && !m.captured(1).contains('/'))
                continue;
            ++checked;
            EXPECT_TRUE(rules.value(owner).contains(target))
                << shown << ':' << lineNumber << " (" << owner.toStdString() << ") includes \""
                << m.captured(1).toStdString() << "\", which its row does not allow";
        }
    }
    return checked;
}

TEST(Layering, NoFileIncludesALayerItsRowDoesNotAllow)
{
    const LayerRules rules = readLayerTable();
    ASSERT_FALSE(rules.isEmpty());
    EXPECT_GT(checkIncludes(sourceRoot + "/src/", QString(), rules, false), 100)
        << "the scan found too few includes to mean anything";
}

// The simulator serves the client's own records and shares its QUIC pieces, but never uses the
// clients it is there to test. Its own test files (which link the test helpers) are not part of it.
TEST(Layering, TheSimulatorIncludesOnlyWhatItsRowAllows)
{
    const LayerRules rules = readLayerTable();
    ASSERT_TRUE(rules.contains(QStringLiteral("peer"))) << "no row for tests/peer in the layer table";
    EXPECT_GT(checkIncludes(sourceRoot + "/tests/", QStringLiteral("peer"), rules, true), 5);
}

} // namespace
