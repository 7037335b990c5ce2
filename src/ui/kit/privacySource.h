#pragma once

#include <QObject>

namespace quillmer {

class AppModel;
class Defaults;

// Where every screen learns whether privacy mode (脱敏模式) is on: the user's "privacyMode"
// preference, read afresh on each call. Names, paths and thumbnails are masked through this one
// object, so a screen has no flag of its own to forget: the masking label and the painter helper
// read it themselves and redraw on changed().
class PrivacySource : public QObject {
    Q_OBJECT
public:
    // The source of `model`'s screens: made on first use as a child of the model, it follows the
    // model's settings announcements.
    static PrivacySource& of(AppModel& model);

    // A source over `defaults` alone; reread() tells it the setting may have changed.
    explicit PrivacySource(const Defaults& defaults, QObject* parent = nullptr);

    bool isOn() const;
    // Emits changed() when the setting differs from what was last announced.
    void reread();

signals:
    void changed(bool on);

private:
    const Defaults& m_defaults;
    bool m_announced;
};

} // namespace quillmer
