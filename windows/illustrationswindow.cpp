#include "windows/illustrationswindow.h"

#include "ui_illustrationswindow.h"

namespace ortavina {

TInfo::TInfo(QWidget* owner) : QWidget(owner, Qt::Window), ui_(std::make_unique<Ui::TInfo>()) {
    ui_->setupUi(this);
}

TInfo::~TInfo() = default;

HtmlView* TInfo::Viewer() const {
    return ui_->Viewer;
}

} // namespace ortavina
