#include "platform/beeper.h"

#include <QApplication>

#include <canberra.h>

namespace ortavina {

CanberraBeeper::CanberraBeeper() {
    if (ca_context_create(&context_) != CA_SUCCESS) {
        context_ = nullptr;
        return;
    }
    ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Ортавина", CA_PROP_APPLICATION_ID,
                            "ortavina", nullptr);
}

CanberraBeeper::~CanberraBeeper() {
    if (context_)
        ca_context_destroy(context_);
}

void CanberraBeeper::MessageBeep() {
    // The bell is an event sound: it may overlap the book, never wait for it.
    if (context_ &&
        ca_context_play(context_, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION,
                        "Confirmation", nullptr) == CA_SUCCESS)
        return;
    QApplication::beep();
}

} // namespace ortavina
