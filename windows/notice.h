#pragma once

#include <QWidget>

namespace ortavina {

// A word for a screen reader that no key's focus carries (the speed, the sleep timer, where the
// listener is): an invisible notification put up with the words as its name, which a screen
// reader reads out as it appears. Nothing is drawn and nothing takes the focus.
class Notice : public QWidget {
    Q_OBJECT
public:
    explicit Notice(QWidget* parent);

    // Put up again even with the same words: the listener asked once more.
    void Say(const QString& text);
};

} // namespace ortavina
