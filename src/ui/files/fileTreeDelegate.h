#pragma once

#include "ui/files/fileEntryActions.h"
#include "ui/files/localFileTreeRow.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QRect>
#include <QStyledItemDelegate>

#include <optional>

namespace quillmer {

class FileBrowserState;
class PrivacyHover;

// The columns of the tree, shared by its header and rows: name (the rest, at least 120), size,
// kind, modified and task (the last three 6 in from their left edge), each as wide as its
// longest usual text in the font (at least 64, 48, 110 and 120), and the buttons.
struct FileTreeColumns {
    static constexpr int kPadding = 12;
    static constexpr int kIndent = 14;
    static constexpr int kButton = 17;
    static constexpr int kButtonGap = 2;
    // Room for the longest strip (a video's six buttons).
    static constexpr int kActions = 6 * kButton + 5 * kButtonGap;

    QRect name, size, kind, modified, task, actions;

    static FileTreeColumns of(const QRect& row, const QFont& font);
    static int minimumWidth(const QFont& font);
};

// Where the parts of one row sit; painting and the view's hit tests share it.
struct FileTreeRowLayout {
    FileTreeColumns columns;
    std::optional<QRect> disclosure;
    QRect icon;
    QRect nameLine;
    std::optional<QRect> coverLine;
    QList<std::pair<FileEntryActions::Action, QRect>> buttons;

    static FileTreeRowLayout of(const QRect& row, const QFont& font, const LocalFileTreeRow& treeRow,
                                const FileEntryActions::Offer& offer);
};

// Paints the rows of the browser's tree: indent, disclosure, kind icon, name (and paired cover),
// size, kind, modified time, the upload-state cell and the row's buttons.
class FileTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `hover` says how far each row shows its names in privacy mode (the row under the pointer).
    FileTreeDelegate(const FileBrowserState& state, const PrivacyHover& hover, QObject* parent = nullptr);

    void setOffer(const FileEntryActions::Offer& offer) { m_offer = offer; }
    const FileEntryActions::Offer& offer() const { return m_offer; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static int rowHeight(const QFont& font, int taskLines, bool coverLine);
    // Whether the entry's task cell now needs another number of lines than when its row was
    // last measured (the row's height must follow).
    bool heightChanged(const LocalFileEntry& entry) const;

private:
    void paintTaskCell(QPainter& p, const QRect& cell, const LocalFileEntry& entry, const QWidget* widget) const;
    int taskLines(const LocalFileEntry& entry) const;

    const FileBrowserState& m_state;
    const PrivacyHover& m_hover;
    FileEntryActions::Offer m_offer;
    // The task cell's lines by path, as last measured.
    mutable QHash<QString, int> m_measuredLines;
};

} // namespace quillmer
