// Every text and glyph tone UiTone hands out, by name and by role, reads at 4.5:1 or more on
// the window and the list background, in a light palette, the dark palette of the screen renders
// and palettes whose accent is a deep blue (the qt6ct kind that made links unreadable); and so
// do the pairs the painters draw: texts on the selection, on tinted badges and pills, white marks
// on filled discs.
#include "model/syncTask.h"
#include "model/taskLogEntry.h"
#include "support/darkPalette.h"
#include "ui/files/coverPlayButton.h"
#include "ui/kit/taskPainter.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiStyle.h"
#include "ui/kit/uiTone.h"
#include "ui/main/folderSheetStyle.h"
#include "ui/tasks/taskAssetInspector.h"
#include "ui/tasks/taskLogDelegate.h"
#include "ui/tasks/taskLogModel.h"
#include "ui/tasks/taskLogView.h"

#include <QApplication>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace quillmer {
namespace {

struct NamedPalette {
    const char* name;
    QPalette palette;
};

std::vector<NamedPalette> palettes()
{
    QPalette deepBlue = test::darkPalette();
    deepBlue.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    deepBlue.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    deepBlue.setColor(QPalette::Highlight, QColor(0x1c, 0x4a, 0x8c));
    deepBlue.setColor(QPalette::PlaceholderText, QColor(0x70, 0x70, 0x70));
    deepBlue.setColor(QPalette::Link, QColor(0x1c, 0x4a, 0x8c));
    QPalette paleLight = QApplication::style()->standardPalette();
    paleLight.setColor(QPalette::Highlight, QColor(0x6c, 0xb4, 0xff));
    QPalette deepBlueLight = QApplication::style()->standardPalette();
    deepBlueLight.setColor(QPalette::Highlight, QColor(0x1c, 0x4a, 0x8c));
    return {{"light", QApplication::style()->standardPalette()},
            {"pale accent on light", paleLight},
            {"deep blue accent on light", deepBlueLight},
            {"dark", test::darkPalette()},
            {"deep blue accent on dark", deepBlue}};
}

struct NamedTone {
    const char* name;
    std::function<QColor(const QPalette&)> tone;
};

std::vector<NamedTone> tones()
{
    return {
        {"UiTone::primary", UiTone::primary},
        {"UiTone::secondary", UiTone::secondary},
        {"UiTone::tertiary", UiTone::tertiary},
        {"UiTone::accent", UiTone::accent},
        {"UiTone::green", UiTone::green},
        {"UiTone::orange", UiTone::orange},
        {"UiTone::red", UiTone::red},
        {"UiTone::purple", UiTone::purple},
        {"UiTone::destructive", UiTone::destructive},
        {"UiTone::color primary", [](const QPalette& p) { return UiTone::color(p, UiTone::Role::primary); }},
        {"UiTone::color secondary", [](const QPalette& p) { return UiTone::color(p, UiTone::Role::secondary); }},
        {"UiTone::color tertiary", [](const QPalette& p) { return UiTone::color(p, UiTone::Role::tertiary); }},
        {"UiTone::color accent", [](const QPalette& p) { return UiTone::color(p, UiTone::Role::accent); }},
        {"UiTone::color green", [](const QPalette& p) { return UiTone::color(p, UiTone::Role::green); }},
        {"UiTone::color orange", [](const QPalette& p) { return UiTone::color(p, UiTone::Role::orange); }},
        {"UiTone::color red", [](const QPalette& p) { return UiTone::color(p, UiTone::Role::red); }},
        {"mended placeholder", [](const QPalette& p) { return UiTone::mended(p).color(QPalette::PlaceholderText); }},
        {"mended link", [](const QPalette& p) { return UiTone::mended(p).color(QPalette::Link); }},
    };
}

TEST(ToneContrast, EveryToneReadsOnWindowAndBaseInLightAndDark)
{
    for (const NamedPalette& palette : palettes()) {
        for (const NamedTone& tone : tones()) {
            const QColor colour = tone.tone(palette.palette);
            for (const auto role : {QPalette::Window, QPalette::Base}) {
                const double ratio = UiTone::contrastRatio(colour, palette.palette.color(role));
                EXPECT_GE(ratio, UiTone::minimumContrast)
                    << tone.name << " on " << (role == QPalette::Window ? "window" : "base") << " in the "
                    << palette.name << " palette: " << colour.name().toStdString();
            }
        }
    }
}

TEST(ToneContrast, RatioMatchesTheWcagFigures)
{
    EXPECT_NEAR(UiTone::contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(UiTone::contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    // Alpha is composited first: half black on white is a mid grey.
    EXPECT_NEAR(UiTone::contrastRatio(QColor(0, 0, 0, 128), Qt::white), UiTone::contrastRatio(QColor(0x7f, 0x7f, 0x7f), Qt::white), 0.05);
    // A colour that already reads stays as it is.
    EXPECT_EQ(UiTone::readableOn(Qt::black, Qt::white), QColor(Qt::black));
}

// `tone` at `opacity` laid over `backdrop`, as a painter's fill comes out.
QColor composite(QColor tone, double opacity, const QColor& backdrop)
{
    tone.setAlphaF(float(opacity * tone.alphaF()));
    return UiTone::readableOn(tone, backdrop, 1.0);
}

TEST(ToneContrast, TheDrawnPairsRead)
{
    const std::vector<NamedTone> all = tones();
    for (const NamedPalette& named : palettes()) {
        const QPalette& palette = named.palette;
        SCOPED_TRACE(named.name);
        // Selected rows (folder list, settings sidebar): the selected text and its faded lower
        // lines on the selection's fill.
        const QColor selection = UiTone::selectionFill(palette);
        const QColor selected = UiTone::readableOn(palette.color(QPalette::HighlightedText), selection);
        QColor faded = selected;
        faded.setAlphaF(0.8f);
        EXPECT_GE(UiTone::contrastRatio(selected, selection), UiTone::minimumContrast);
        EXPECT_GE(UiTone::contrastRatio(UiTone::readableOn(faded, selection), selection), UiTone::minimumContrast);
        EXPECT_GE(UiTone::contrastRatio(palette.color(QPalette::HighlightedText), selection), UiTone::minimumContrast)
            << "the fill itself must let the selected text read: " << selection.name().toStdString();
        // Badges and pills: a tone's text on its own tint (transport badges 14 %, the log's
        // source badge 15 %, the file tree's pills 18 %) over the window and the list.
        for (const NamedTone& tone : all) {
            const QColor colour = tone.tone(palette);
            for (const double opacity : {0.14, 0.15, 0.18}) {
                const QColor text = UiTone::onTint(colour, opacity, palette);
                for (const auto role : {QPalette::Window, QPalette::Base})
                    EXPECT_GE(UiTone::contrastRatio(text, composite(colour, opacity, palette.color(role))),
                              UiTone::minimumContrast)
                        << tone.name << " at " << opacity;
            }
        }
        // White marks on filled discs: the status glyph's green and red, the chosen tick's accent.
        for (const QColor& disc : {UiTone::green(palette), UiTone::red(palette), UiTone::accent(palette)})
            EXPECT_GE(UiTone::contrastRatio(Qt::white, UiTone::underWhite(disc)), UiTone::minimumContrast)
                << disc.name().toStdString();
        // The inspector's close mark: the cross in the window's colour on its disc.
        EXPECT_GE(UiTone::contrastRatio(palette.color(QPalette::Window), TaskAssetInspector::closeMarkDisc(palette)),
                  UiTone::minimumContrast);
        // The series box's captions on the box's own fill.
        const QColor box = FolderSheetStyle::controlBackground(palette);
        for (const QColor& caption : {UiTone::secondary(palette), UiTone::tertiary(palette)})
            EXPECT_GE(UiTone::contrastRatio(UiTone::readableOn(caption, box), box), UiTone::minimumContrast);
    }
}

// What a badge's inside mostly holds: its fill.
QColor paintedFill(const QImage& image, const QRect& inner)
{
    QHash<QRgb, int> counts;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb fill = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (it.value() > counts.value(fill))
            fill = it.key();
    }
    return QColor(fill);
}

// A badge as painted: the contrast between its fill and the pixel farthest from it, its text.
double paintedContrast(const QImage& image, const QRect& badge)
{
    const QRect inner = badge.adjusted(badge.height() / 2, 1, -badge.height() / 2, -1);
    const QColor fill = paintedFill(image, inner);
    double best = 1.0;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            best = std::max(best, UiTone::contrastRatio(QColor(image.pixel(x, y)), fill));
    return best;
}

// What TaskPainter draws for a transport badge, measured on the image.
TEST(ToneContrast, TransportBadgesAsPainted)
{
    for (const NamedPalette& named : palettes()) {
        for (const char* transport : {"api", "quic", "sftp"}) {
            for (const auto role : {QPalette::Window, QPalette::Base}) {
                SyncTask task;
                task.transportName = QString::fromLatin1(transport);
                QFont font = QApplication::font();
                font.setPointSizeF(13);
                const QSize size = TaskPainter::transportBadgeSize(task, font);
                QImage image(size + QSize(8, 8), QImage::Format_RGB32);
                image.fill(named.palette.color(role));
                QPainter p(&image);
                const QRect badge = TaskPainter::drawTransportBadge(p, QPoint(4, 4), task, font, named.palette);
                p.end();
                EXPECT_GE(paintedContrast(image, badge), UiTone::minimumContrast)
                    << transport << " on " << (role == QPalette::Window ? "window" : "base") << " in the " << named.name
                    << " palette";
            }
        }
    }
}

// The cover's play button as painted over the lightest cover and the darkest: its text (and
// symbol) on its material.
TEST(ToneContrast, CoverPlayButtonAsPainted)
{
    for (const NamedPalette& named : palettes()) {
        CoverPlayButton button(QApplication::style()->standardIcon(QStyle::SP_MediaPlay), QStringLiteral("播放"));
        button.setPalette(named.palette);
        button.setFont(TypeScale::title2(button.font()));
        button.resize(button.sizeHint());
        for (const QColor& cover : {QColor(Qt::white), QColor(Qt::black)}) {
            QImage image(button.size(), QImage::Format_RGB32);
            image.fill(cover);
            button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            EXPECT_GE(paintedContrast(image, button.rect()), UiTone::minimumContrast)
                << "over " << cover.name().toStdString() << " in the " << named.name << " palette";
        }
    }
}

// A task log list holding a line of this machine and one of the server, shown.
struct LogList {
    LogList()
    {
        for (const TaskLogSource source : {TaskLogSource::client, TaskLogSource::server}) {
            TaskLogEntry entry;
            entry.ts = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
            entry.source = source;
            entry.code = QStringLiteral("chunk_put");
            entry.message = QStringLiteral("第 3 片已确认");
            entries.append(entry);
        }
        model.setEntries(entries);
        view.resize(520, 200);
        view.show();
    }
    // The row's source badge in the viewport.
    QRect badge(int row) const
    {
        return TaskLogDelegate::layout(entries.at(row), view.viewport()->width(), view.font())
            .badge.translated(view.visualRect(model.index(row)).topLeft());
    }

    QList<TaskLogEntry> entries;
    TaskLogModel model;
    TaskLogView view{model};
};

// The log's source badges ("本机", "服务端") as the list paints them, on a plain row and on the
// selected one, whose faint fill lies under the badge's tint.
TEST(ToneContrast, LogSourceBadgesAsPainted)
{
    for (const NamedPalette& named : palettes()) {
        for (const int selected : {0, 1}) {
            LogList log;
            log.view.setPalette(named.palette);
            log.view.selectionModel()->select(log.model.index(selected), QItemSelectionModel::ClearAndSelect);
            const QImage image = log.view.viewport()->grab().toImage();
            for (const int row : {0, 1})
                EXPECT_GE(paintedContrast(image, log.badge(row)), UiTone::minimumContrast)
                    << (row == 0 ? "本机" : "服务端") << (row == selected ? " selected" : "") << " in the "
                    << named.name << " palette";
        }
    }
}

// The badge of this machine's lines is tinted with the desktop's accent and the server's with
// purple, and both follow the desktop turning dark while the log is shown.
TEST(ToneContrast, LogSourceBadgesFollowThePalette)
{
    const QPalette before = QApplication::palette();
    QPalette greenAccent = QApplication::style()->standardPalette();
    greenAccent.setColor(QPalette::Highlight, QColor(0x2e, 0x7d, 0x32));
    LogList log;
    const auto hueDistance = [](const QColor& a, const QColor& b) {
        const int d = std::abs(a.hsvHue() - b.hsvHue());
        return std::min(d, 360 - d);
    };
    for (const QPalette& palette : {greenAccent, test::darkPalette()}) {
        QApplication::setPalette(palette);
        QCoreApplication::processEvents();
        const QImage image = log.view.viewport()->grab().toImage();
        const bool dark = UiTone::isDark(palette);
        const QColor local = paintedFill(image, log.badge(0).adjusted(4, 2, -4, -2));
        const QColor server = paintedFill(image, log.badge(1).adjusted(4, 2, -4, -2));
        EXPECT_LE(hueDistance(local, palette.color(QPalette::Highlight)), 15)
            << local.name().toStdString() << (dark ? " on dark" : " on light");
        EXPECT_LE(hueDistance(server, UiTone::purple(palette)), 15)
            << server.name().toStdString() << (dark ? " on dark" : " on light");
        for (const QColor& fill : {local, server})
            EXPECT_EQ(fill.lightness() < 128, dark) << fill.name().toStdString();
    }
    QApplication::setPalette(before);
}

TEST(ToneContrast, LabelTonesFollowTheParentsPalette)
{
    QWidget parent;
    auto* label = new QLabel(QStringLiteral("未选文件夹"), &parent);
    UiStyle::setTone(*label, UiTone::Role::tertiary);
    for (const NamedPalette& palette : palettes()) {
        parent.setPalette(palette.palette);
        const QColor shown = label->palette().color(QPalette::WindowText);
        EXPECT_EQ(shown, UiTone::tertiary(palette.palette)) << palette.name;
        EXPECT_GE(UiTone::contrastRatio(shown, palette.palette.color(QPalette::Window)), UiTone::minimumContrast)
            << palette.name;
    }
}

} // namespace
} // namespace quillmer
