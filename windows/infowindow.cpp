/*
 * Shows a page in a tool window and turns each clicked address into a signal, a call to the
 * desktop or nothing. The decision depends on the address alone, so another window can pass its
 * links to the same handler. Mouse movement can activate the window, which in turn settles the
 * focus and the beep.
 */
#include "windows/infowindow.h"

#include "platform/beeper.h"
#include "platform/guarded.h"
#include "platform/shell.h"
#include "ui_infowindow.h"
#include "windows/htmlview.h"
#include "windows/links.h"

namespace ortavina {

THtml::THtml(QWidget* owner, Beeper* beeper, Shell* shell)
    : QWidget(owner, Qt::Tool), ui_(std::make_unique<Ui::THtml>()), beeper_(beeper), shell_(shell) {
    ui_->setupUi(this);
    connect(ui_->Viewer, &HtmlView::hotSpotClick, this,
            guarded([this](const QString& url) { ViewerHotSpotTargetClick({}, url); }));
    connect(ui_->Viewer, &HtmlView::mouseMoved, this,
            guarded([this](QWidget* page) { ViewerMouseMove(page); }));
}

THtml::~THtml() = default;

HtmlView* THtml::Viewer() const {
    return ui_->Viewer;
}

void THtml::ViewerHotSpotTargetClick(const QString& Target, const QString& URL) {
    Q_UNUSED(Target); // frames never change: a link opens elsewhere whatever its target
    ViewerHotSpotClick(URL);
}

void THtml::ViewerHotSpotClick(const QString& SRC) {
    const LinkDecision link = decideLink(SRC);
    switch (link.kind) {
    case LinkDecision::Fragment:
        emit fragmentLinkClicked(link.path);
        break;
    case LinkDecision::Shell:
        if (shell_)
            shell_->open(link.path); // its failure is as quiet as a failed shell call
        break;
    case LinkDecision::Ignored:
        break;
    }
}

void THtml::FormActivate() {
    if (SoundConfirm == 1 && beeper_)
        beeper_->MessageBeep();
    if (!ui_->Viewer->isAncestorOf(focusWidget()))
        ui_->Viewer->setFocus(); // a frame that had the focus keeps it
}

void THtml::ViewerMouseMove(QWidget* page) {
    followMouse(this, page, SoundConfirm);
}

void THtml::changeEvent(QEvent* event) {
    // ActivationChange comes both on gaining and on losing activation; the second test lets
    // through the gain alone.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        guarded([this] { FormActivate(); })();
    QWidget::changeEvent(event);
}

void followMouse(QWidget* window, QWidget* control, int soundConfirm) {
    // Only 0 lets the focus follow the mouse, while FormActivate beeps only at 1; a value of 2
    // would do neither.
    if (soundConfirm != 0 || window->isActiveWindow())
        return;
    // Set before activation, so that FormActivate finds the focus already inside the viewer and
    // leaves it on this frame.
    control->setFocus();
    window->activateWindow();
}

} // namespace ortavina
