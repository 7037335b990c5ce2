// The pointer's reveal of a painted item in privacy mode: the item pointed at eases in to its real
// names and the one left eases back out, each step announced for the item that moved; the item
// pointed at follows the rows of a view that move under a resting pointer; and the cross-fade
// that paints a spot between the two.
#include "ui/kit/privacyHover.h"
#include "ui/kit/privacyPaint.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QMap>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace quillmer {
namespace {

TEST(PrivacyHoverTest, ThePointedItemEasesInAndTheOneLeftEasesOut)
{
    PrivacyHover hover;
    QMap<QString, QList<double>> steps;
    QObject::connect(&hover, &PrivacyHover::changed, [&](const QString& key) { steps[key].append(hover.reveal(key)); });
    const auto settled = [&](const QString& key, double at) {
        return QTest::qWaitFor(
            [&] { return !steps[key].isEmpty() && steps[key].last() == at && hover.reveal(key) == at; }, 5000);
    };
    EXPECT_EQ(hover.reveal(QStringLiteral("a")), 0);

    hover.setPointed(QStringLiteral("a"));
    EXPECT_EQ(hover.pointed(), QStringLiteral("a"));
    ASSERT_TRUE(settled(QStringLiteral("a"), 1));
    EXPECT_TRUE(std::is_sorted(steps[QStringLiteral("a")].begin(), steps[QStringLiteral("a")].end()));
    EXPECT_EQ(hover.reveal(QStringLiteral("b")), 0) << "an item not pointed at stays masked";
    EXPECT_EQ(hover.reveal(QString()), 0);

    // On to the next item: the one left eases out while the new one eases in.
    steps.clear();
    hover.setPointed(QStringLiteral("b"));
    ASSERT_TRUE(settled(QStringLiteral("a"), 0));
    ASSERT_TRUE(settled(QStringLiteral("b"), 1));
    EXPECT_TRUE(std::is_sorted(steps[QStringLiteral("a")].rbegin(), steps[QStringLiteral("a")].rend()));
    EXPECT_TRUE(std::is_sorted(steps[QStringLiteral("b")].begin(), steps[QStringLiteral("b")].end()));
    for (double step : steps[QStringLiteral("a")] + steps[QStringLiteral("b")]) {
        EXPECT_GE(step, 0);
        EXPECT_LE(step, 1);
    }

    // Off every item.
    hover.setPointed(QString());
    ASSERT_TRUE(settled(QStringLiteral("b"), 0));
    EXPECT_EQ(hover.pointed(), QString());
}

// Whatever moves the rows of a followed view under a resting pointer, the item pointed at is the
// one the view now has under it; off the viewport, none.
TEST(PrivacyHoverTest, TheItemPointedAtFollowsTheRowsUnderARestingPointer)
{
    QStringList rows;
    for (int i = 0; i < 40; ++i)
        rows.append(QStringLiteral("row %1").arg(i, 2, 10, QLatin1Char('0')));
    QStringListModel model(rows);
    QListView view;
    view.setModel(&model);
    view.setMouseTracking(true);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.resize(240, 200);
    PrivacyHover hover;
    hover.follow(view, [&](const QPoint& pos) { return view.indexAt(pos).data().toString(); });
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QPoint resting(20, view.visualRect(model.index(2)).center().y());
    // In from elsewhere: a move to where an earlier test left the pointer moves nothing.
    QTest::mouseMove(view.viewport(), QPoint(1, 1));
    QTest::mouseMove(view.viewport(), resting);
    ASSERT_EQ(hover.pointed(), QStringLiteral("row 02"));
    const auto underPointer = [&] { return view.indexAt(resting).data().toString(); };

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const QList<Case> cases{
        {"a row inserted above", [&] { model.insertRows(0, 1); }},
        {"rows removed above", [&] { model.removeRows(0, 2); }},
        {"a row moved from below to above", [&] { model.moveRows({}, 10, 1, {}, 0); }},
        {"sorted anew", [&] { model.sort(0, Qt::DescendingOrder); }},
        {"reset", [&] { model.setStringList(rows); }},
        {"scrolled", [&] { view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 45); }},
        {"narrowed, rows laid out in columns",
         [&] {
             view.setFlow(QListView::LeftToRight);
             view.setWrapping(true);
             view.resize(120, 200);
         }},
    };
    for (const Case& c : cases) {
        const QString before = hover.pointed();
        c.change();
        EXPECT_TRUE(QTest::qWaitFor([&] { return hover.pointed() == underPointer(); }, 5000))
            << c.what << ": pointed " << hover.pointed().toStdString() << ", under the pointer "
            << underPointer().toStdString();
        EXPECT_NE(underPointer(), before) << c.what << ": the change moved another row under the pointer";
    }

    // Off the viewport: none, and none again when rows then move.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.viewport(), &leave);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hover.pointed().isEmpty(); }, 5000));
    model.insertRows(0, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(hover.pointed(), QString());
}

TEST(PrivacyHoverTest, TheCrossFadeDrawsOneFormAtEitherEndAndBothBetween)
{
    struct Case {
        const char* what;
        bool masking;
        double reveal;
        // Each form drawn, with the opacity it was drawn at.
        QList<std::pair<bool, double>> drawn;
    };
    const QList<Case> cases{
        {"masked, the pointer away", true, 0, {{false, 1.0}}},
        {"masked, fully revealed", true, 1, {{true, 1.0}}},
        {"masked, a quarter of the way", true, 0.25, {{false, 0.75}, {true, 0.25}}},
        {"nothing to mask", false, 0, {{true, 1.0}}},
        {"nothing to mask, pointed at", false, 0.5, {{true, 1.0}}},
    };
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    for (const Case& c : cases) {
        QPainter p(&image);
        p.setOpacity(1.0);
        QList<std::pair<bool, double>> drawn;
        PrivacyPaint::crossFade(p, c.masking, c.reveal, [&](bool pointed) { drawn.append({pointed, p.opacity()}); });
        ASSERT_EQ(drawn.size(), c.drawn.size()) << c.what;
        for (int i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].first, c.drawn[i].first) << c.what;
            EXPECT_NEAR(drawn[i].second, c.drawn[i].second, 1e-9) << c.what;
        }
        EXPECT_EQ(p.opacity(), 1.0) << c.what << ": the painter's opacity is given back";
    }
}

} // namespace
} // namespace quillmer
