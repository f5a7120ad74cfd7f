/*
 * Puts an HTML viewer in a tool window, sending its clicked links to the information window's
 * handler. Mouse movement over a page may activate the window, and activation moves the focus into
 * the viewer. ShowHelp loads its page into that same viewer, replacing what was shown.
 */
#include "windows/illustrationswindow.h"

#include "ui_illustrationswindow.h"

#include "platform/beeper.h"
#include "platform/guarded.h"
#include "player/besidefragment.h"
#include "windows/htmlview.h"
#include "windows/infowindow.h"

namespace ortavina {

TInfo::TInfo(QWidget* owner, Beeper* beeper, THtml* html)
    : QWidget(owner, Qt::Tool), ui_(std::make_unique<Ui::TInfo>()), beeper_(beeper) {
    ui_->setupUi(this);
    // html is also the connection's context object, so Qt drops the connection when that window is
    // destroyed and the captured pointer is not used afterwards.
    connect(ui_->Viewer, &HtmlView::hotSpotClick, html,
            guarded([html](const QString& url) { html->ViewerHotSpotClick(url); }));
    connect(ui_->Viewer, &HtmlView::mouseMoved, this,
            guarded([this](QWidget* page) { ViewerMouseMove(page); }));
}

TInfo::~TInfo() = default;

HtmlView* TInfo::Viewer() const {
    return ui_->Viewer;
}

void TInfo::ShowHelp() {
    if (!isVisible()) {
        showNormal();
        activateWindow();
    }
    ui_->Viewer->LoadFromFile(kHelpPage);
}

void TInfo::FormActivate() {
    if (!ui_->Viewer->isAncestorOf(focusWidget()))
        ui_->Viewer->setFocus();
    if (SoundConfirm == 1 && beeper_)
        beeper_->MessageBeep();
}

void TInfo::ViewerMouseMove(QWidget* page) {
    followMouse(this, page, SoundConfirm);
}

void TInfo::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        guarded([this] { FormActivate(); })();
    QWidget::changeEvent(event);
}

} // namespace ortavina
