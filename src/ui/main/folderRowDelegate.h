#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace quillmer {

class FolderIconCache;
class PrivacyHover;

// Paints one folder row of the sidebar: the folder icon (32 points, with the warning badge),
// then five single lines, each elided: name, status, target line (orange without a target),
// counts with the last activity, and the path with the home directory as "~". The row's tooltip
// is its alert hint; over the path line it is the full path. In privacy mode the name and the
// path are masked, and show in place while the pointer rests on the row (as `hover` has it, keyed
// by the folder's id).
class FolderRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `now` gives the moment relative times are measured from; `home` the home directory.
    FolderRowDelegate(FolderIconCache& icons, QString home, std::function<QDateTime()> now, const PrivacyHover& hover,
                      QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The five lines of a row as painted with the pointer away from it, or (`pointed`) resting on it.
    QStringList lines(const QModelIndex& index, bool pointed = false) const;
    // Where the path line lies in a row drawn in `rect`.
    QRect pathLineRect(const QRect& rect, const QFont& base) const;

    static constexpr int iconEdge = 32;

private:
    FolderIconCache& m_icons;
    QString m_home;
    std::function<QDateTime()> m_now;
    const PrivacyHover& m_hover;
};

} // namespace quillmer
