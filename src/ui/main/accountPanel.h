#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace quillmer {

class AppModel;

// The foot of the sidebar: the signed-in account (a button that opens the settings), its default
// node, the last link probe, the time of the last profile sync, and "刷新配置", "检测链路" and
// "设置". It follows the model; refresh and probe are the model's own operations.
class AccountPanel : public QWidget {
    Q_OBJECT
public:
    explicit AccountPanel(AppModel& app, QWidget* parent = nullptr);

    // Without a settings sheet the account row opens nothing and "设置" is hidden.
    void setCanOpenSettings(bool on);

signals:
    void settingsRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void paintSymbol();

    AppModel& m_app;
    QPushButton* m_account = nullptr;
    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_username = nullptr;
    QLabel* m_node = nullptr;
    QLabel* m_link = nullptr;
    QLabel* m_sync = nullptr;
    QPushButton* m_settings = nullptr;
};

} // namespace quillmer
