#pragma once

#include <QWidget>

namespace quillmer {

class AppModel;

// Stand-ins for the screens the root view hosts but that are built elsewhere: the sign-in
// screen and the signed-in main screen. Each shows only who it stands for, so the shell runs
// whole while those screens are being written; the root view takes the real ones through its
// screen factories.

// The sign-in screen's place (shown while signed out).
class LoginViewPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit LoginViewPlaceholder(AppModel& model, QWidget* parent = nullptr);
};

// The main screen's place (shown while signed in): the account's name.
class MainSyncViewPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit MainSyncViewPlaceholder(AppModel& model, QWidget* parent = nullptr);
};


} // namespace quillmer
