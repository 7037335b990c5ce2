#pragma once

#include "model/syncTargetInfo.h"

#include <QAbstractListModel>

#include <optional>

namespace quillmer {

// The targets of a picker, in the order given, and which one is chosen. Rows a click cannot
// choose (explicitly not selectable) are not enabled, so the view leaves them inert.
class TargetListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ChosenRole = Qt::UserRole + 1,
        KeyRole,
    };

    explicit TargetListModel(QObject* parent = nullptr);

    void setTargets(const QList<SyncTargetInfo>& targets);
    const QList<SyncTargetInfo>& targets() const { return m_targets; }
    const SyncTargetInfo& target(int row) const { return m_targets.at(row); }
    // Marks the card whose id is the key; a key that matches no card marks none.
    void setSelectedKey(const std::optional<QString>& key);
    const std::optional<QString>& selectedKey() const { return m_selectedKey; }
    // The first row whose target has the key, or -1.
    int rowOf(const std::optional<QString>& key) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<SyncTargetInfo> m_targets;
    std::optional<QString> m_selectedKey;
};

} // namespace quillmer
