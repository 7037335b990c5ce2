// Run under LANG=C.UTF-8 (see CMakeLists.txt): the interface is Chinese whatever the system's
// locale, Qt's own dialogs included.
#include "shell/appLocale.h"
#include "ui/main/folderChooser.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

// Looks for two ASCII letters in a row: in "取消(&C)" the run reaches 1 at C and the bracket resets
// it, while "OK" reaches 2.
bool hasLatinWord(const QString& text)
{
    // Mnemonics ("取消(&C)") leave single letters; an English word has two or more in a row.
    int run = 0;
    for (const QChar c : text) {
        // Chinese characters are letters to isLetter as well, so the limit of 128 is what singles
        // out the Latin ones.
        run = (c.isLetter() && c.unicode() < 128) ? run + 1 : 0;
        if (run >= 2)
            return true;
    }
    return false;
}

TEST(AppLocale, FolderChooserAndDatesReadInChineseUnderACLocale)
{
    // Under a Chinese system locale the checks below could pass without apply having done
    // anything.
    ASSERT_EQ(QLocale::system().language(), QLocale::C) << "this test runs under LANG=C.UTF-8";
    ASSERT_TRUE(AppLocale::apply(*qApp)) << "qt6-translations-l10n is installed by scripts/install-deps";

    // A default-constructed QLocale takes the application's default locale, so these checks come
    // after apply.
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 13), QLocale::LongFormat), QStringLiteral("2026年12月13日星期日"));
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 13), QLocale::ShortFormat), QStringLiteral("2026/12/13"));
    EXPECT_EQ(QLocale().toString(1234567.5, 'f', 1), QStringLiteral("1,234,567.5"));

    QStringList buttons;
    QStringList labels;
    bool seen = false;
    QWidget owner;
    owner.show();
    QTimer poll;
    // The chooser hands out no pointer to its dialog, so a timer looks for it among the owner's
    // children while the wait below runs the event loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = owner.findChild<QFileDialog*>();
        // The dialog can exist before it is shown, and the timer keeps firing after the reject;
        // seen makes sure that the texts are collected once.
        if (!dialog || !dialog->isVisible() || seen)
            return;
        seen = true;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            buttons << b->text();
        for (QLabel* l : dialog->findChildren<QLabel*>()) {
            if (!l->text().isEmpty())
                labels << l->text();
        }
        dialog->reject();
    });
    poll.start(20);
    // Needed beside chosen, which is empty both before the answer and after a cancelled dialog.
    bool answered = false;
    std::optional<QString> chosen;
    chooseFolderWithDialog(&owner, {QStringLiteral("选择"), QStringLiteral("同步到 nodeA")},
                           [&](const std::optional<QString>& path) {
                               answered = true;
                               chosen = path;
                           });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    EXPECT_FALSE(chosen);
    // The chooser could also answer without showing a dialog; then the lists would be empty and
    // say nothing about the language.
    ASSERT_TRUE(seen);
    EXPECT_TRUE(buttons.contains(QStringLiteral("选择"))) << buttons.join(u'|').toStdString();
    EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(), [](const QString& t) { return t.startsWith(u"取消"); }))
        << buttons.join(u'|').toStdString();
    // Without this the loop would pass over missing labels unnoticed.
    ASSERT_FALSE(labels.isEmpty());
    for (const QString& text : buttons + labels)
        EXPECT_FALSE(hasLatinWord(text)) << text.toStdString();
}

} // namespace
} // namespace quillmer
