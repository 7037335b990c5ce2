#pragma once

#include "model/syncTargetInfo.h"

#include <QListView>

#include <optional>

namespace quillmer {

class TargetCardDelegate;
class TargetListModel;

// The administrator's targets as a column of cards, in the order given; a click anywhere on a
// card chooses it, unless the target is explicitly not selectable (dimmed and inert). The list
// holds a copy of the choice; its owner sets it and hears of every click that chooses.
//
// Keyboard: the list takes focus; the arrow keys move between cards and choose the card they
// reach (inert cards are skipped), Ctrl+C copies the focused card's details. The list is as tall
// as its cards and never scrolls itself: its owner puts it in a scroll area.
class SyncTargetPickerList : public QListView {
    Q_OBJECT
public:
    explicit SyncTargetPickerList(QWidget* parent = nullptr);

    void setTargets(const QList<SyncTargetInfo>& targets);
    const QList<SyncTargetInfo>& targets() const;
    void setSelectedKey(const std::optional<QString>& key);
    const std::optional<QString>& selectedKey() const;

    // The card's rectangle in the list's coordinates (for tests and screens).
    QRect cardRect(int row) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A click or a key chose a target; selectedKey() already holds its id.
    void picked(const QString& key);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void choose(const QModelIndex& index);
    void copyCard(int row) const;
    void relayout();

    TargetListModel* m_model;
    TargetCardDelegate* m_delegate;
    int m_laidOutWidth = -1;
};

} // namespace quillmer
