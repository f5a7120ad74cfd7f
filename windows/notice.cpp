#include "windows/notice.h"

namespace ortavina {

Notice::Notice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Notice"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(1, 1); // a screen reader skips what has no size at all
    hide();
}

void Notice::Say(const QString& text) {
    if (text.isEmpty())
        return;
    hide();
    setAccessibleName(text);
    show(); // the showing is what is read out
}

} // namespace ortavina
