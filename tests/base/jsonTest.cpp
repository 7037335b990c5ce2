/*
 * Checks the JSON layer by decoding small records through json::Reader and encoding them through
 * json::Writer. Decoding is strict about types, treats null like a missing member, and reports a
 * failure with the path to the offending value. The two record types are nested, so these paths
 * can be followed through members and list positions.
 */
#include "base/json.h"

#include <gtest/gtest.h>

using namespace quillmer;

namespace {

struct Point {
    qint64 x = 0;
    std::optional<QString> label;
    bool operator==(const Point&) const = default;

    static Point decode(const json::Reader& r) { return {r.integer(u"x"), r.optString(u"label")}; }
    QJsonObject encode() const
    {
        json::Writer w;
        w.set(QStringLiteral("x"), x).setOptional(QStringLiteral("label"), label);
        return w.object();
    }
};

struct Shape {
    QString name;
    std::optional<Point> origin;
    std::optional<QList<Point>> points;

    static Shape decode(const json::Reader& r)
    {
        // Braced initialisers run from left to right, so a bad name is reported before origin or
        // points are read.
        return {r.string(u"name"), r.optRecord<Point>(u"origin"), r.optRecords<Point>(u"points")};
    }
};

// Returns the path from the error, or a marker that no path in these tests equals, so an
// unexpected success shows up as a plain mismatch.
QString failurePath(const QByteArray& doc)
{
    try {
        json::decodeDocument<Shape>(doc);
    } catch (const json::DecodeError& e) {
        return e.path();
    }
    return QStringLiteral("<decoded>");
}

} // namespace

TEST(Json, IntegersAcceptIntegralNumbersWithinInt64Only)
{
    struct Case {
        const char* doc;
        // No value means that decoding must throw. 5.0 counts as an integer but 5.5 does not, and
        // both ends of the 64-bit range must survive exactly, which a detour through double would
        // not allow for 9223372036854775807.
        std::optional<qint64> expected;
    } cases[] = {
        {R"({"x": 5})", 5},
        {R"({"x": 5.0})", 5},
        {R"({"x": -0})", 0},
        {R"({"x": 9223372036854775807})", 9223372036854775807LL},
        {R"({"x": -9223372036854775808})", std::numeric_limits<qint64>::min()},
        {R"({"x": 5.5})", std::nullopt},
        {R"({"x": 1e300})", std::nullopt},
        {R"({"x": "5"})", std::nullopt},
        {R"({"x": true})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        if (c.expected) {
            EXPECT_EQ(json::decodeDocument<Point>(c.doc).x, *c.expected);
        } else {
            EXPECT_THROW(json::decodeDocument<Point>(c.doc), json::DecodeError);
        }
    }
}

TEST(Json, MissingAndNullAreAbsentWrongTypesFailNamingTheMember)
{
    EXPECT_EQ(json::decodeDocument<Point>(R"({"x": 1, "label": null})").label, std::nullopt);
    // Members the record does not ask for are ignored, whatever their type.
    EXPECT_EQ(json::decodeDocument<Point>(R"({"x": 1, "other": [1, 2]})"), (Point{1, std::nullopt}));

    EXPECT_EQ(failurePath(R"({"name": 3})"), QStringLiteral("name"));
    EXPECT_EQ(failurePath(R"({})"), QStringLiteral("name"));
    EXPECT_EQ(failurePath(R"({"name": "a", "origin": {"x": "1"}})"), QStringLiteral("origin.x"));
    // List positions count from 0, so the 7 after one good point is reported as points[1], the
    // element itself, while a bad member inside that element adds its name.
    EXPECT_EQ(failurePath(R"({"name": "a", "points": [{"x": 1}, 7]})"), QStringLiteral("points[1]"));
    EXPECT_EQ(failurePath(R"({"name": "a", "points": [{"x": 1}, {"x": 2, "label": false}]})"),
              QStringLiteral("points[1].label"));
    EXPECT_EQ(failurePath(R"({"name": "a", "origin": null, "points": null})"), QStringLiteral("<decoded>"));
}

TEST(Json, BooleansAreTrueOrFalseOnly)
{
    struct Flag {
        std::optional<bool> on;
        static Flag decode(const json::Reader& r) { return {r.optBoolean(u"on")}; }
    };
    EXPECT_EQ(json::decodeDocument<Flag>(R"({"on": true})").on, true);
    EXPECT_THROW(json::decodeDocument<Flag>(R"({"on": 1})"), json::DecodeError);
    EXPECT_THROW(json::decodeDocument<Flag>(R"({"on": "true"})"), json::DecodeError);
}

TEST(Json, DocumentsThatAreNotObjectsFail)
{
    // In turn: empty input, an array, a bare string, an object cut short and bytes that are not
    // UTF-8.
    for (const char* doc : {"", "[]", "\"x\"", "{\"x\": 1", "\xff\xfe"}) {
        SCOPED_TRACE(doc);
        EXPECT_THROW(json::parseObject(doc), json::DecodeError);
    }
}

TEST(Json, WritersOmitAbsentOptionalsAndSortKeys)
{
    const Point p{7, std::nullopt};
    EXPECT_EQ(json::writeCompact(p.encode()), QByteArray(R"({"x":7})"));

    json::Writer w;
    // Set in reverse order to show that the output is sorted by key. Non-ASCII text is written as
    // UTF-8 rather than escaped, and only the pretty form ends with a line break.
    w.set(QStringLiteral("zeta"), 1).set(QStringLiteral("alpha"), QStringLiteral("中文"));
    EXPECT_EQ(json::writeCompact(w.object()), QByteArray(R"({"alpha":"中文","zeta":1})"));
    EXPECT_EQ(json::writePretty(w.object()), QByteArray("{\n    \"alpha\": \"中文\",\n    \"zeta\": 1\n}\n"));
}
