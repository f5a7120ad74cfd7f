#include "windows/aboutbox.h"

#include "platform/commandline.h"
#include "ui_aboutbox.h"

namespace ortavina {

TWork::TWork(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::TWork>()) {
    ui_->setupUi(this);
    // The caption names the version the package and the manual pages name.
    setWindowTitle(windowTitle() + ' ' + programVersion());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
}

// Defined here because unique_ptr needs the complete Ui::TWork to delete it.
TWork::~TWork() = default;

} // namespace ortavina
