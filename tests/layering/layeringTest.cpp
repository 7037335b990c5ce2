// The layer table in docs/ARCHITECTURE.md is the rule for which folder of src/ may include which:
// these tests read the table and every source file and fail on an include the table does not
// allow, and on a folder the table does not name.

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

const QString sourceRoot = QStringLiteral(QUILLMER_SOURCE_DIR);

// Folder below src/ (as "platform/http3") -> the folders it may include, itself and every layer
// reachable through its "may use" cell.
using LayerRules = QMap<QString, QSet<QString>>;

LayerRules readLayerTable() {
    QFile doc(sourceRoot + "/docs/ARCHITECTURE.md");
    if (!doc.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // "| src/<folder> | library | holds | may use |"
    static const QRegularExpression row(QStringLiteral(R"(^\|\s*src/([a-z0-9/]+)\s*\|[^|]*\|[^|]*\|([^|]*)\|)"));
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
QString layerOf(const QString& relativePath, const LayerRules& rules) {
    QString best;
    for (auto it = rules.cbegin(); it != rules.cend(); ++it) {
        const QString& folder = it.key();
        if (relativePath.startsWith(folder + '/') && folder.size() > best.size())
            best = folder;
    }
    return best;
}

TEST(Layering, EveryBuiltFolderOfSrcHasARowInTheTable) {
    const LayerRules rules = readLayerTable();
    ASSERT_FALSE(rules.isEmpty()) << "no layer table found in docs/ARCHITECTURE.md";
    const QString src = sourceRoot + "/src/";
    for (QDirIterator it(src, {QStringLiteral("CMakeLists.txt")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString folder = it.next().mid(src.size()).chopped(QStringLiteral("/CMakeLists.txt").size());
        EXPECT_TRUE(rules.contains(folder)) << "src/" << folder.toStdString() << " has no row in the layer table";
    }
}

TEST(Layering, NoFileIncludesALayerItsRowDoesNotAllow) {
    const LayerRules rules = readLayerTable();
    ASSERT_FALSE(rules.isEmpty());
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"([^"]+)")re"));
    const QString src = sourceRoot + "/src/";
    int checked = 0;
    for (QDirIterator it(src, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        const QString relative = path.mid(src.size());
        const QString owner = layerOf(relative, rules);
        ASSERT_FALSE(owner.isEmpty()) << relative.toStdString() << " lies in no layer of the table";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << relative.toStdString();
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
                << "src/" << relative.toStdString() << ':' << lineNumber << " (" << owner.toStdString()
                << ") includes \"" << m.captured(1).toStdString() << "\", which its row does not allow";
        }
    }
    EXPECT_GT(checked, 100) << "the scan found too few includes to mean anything";
}

} // namespace
