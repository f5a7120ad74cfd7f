#include "windows/infowindow.h"

#include "ui_infowindow.h"

namespace ortavina {

THtml::THtml(QWidget* owner) : QWidget(owner, Qt::Window), ui_(std::make_unique<Ui::THtml>()) {
    ui_->setupUi(this);
}

THtml::~THtml() = default;

HtmlView* THtml::Viewer() const {
    return ui_->Viewer;
}

} // namespace ortavina
