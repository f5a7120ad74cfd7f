#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TWork;
}

namespace ortavina {

// Work, the About box: the author's name. It has no buttons; its close box closes it.
class TWork : public QDialog {
    Q_OBJECT
public:
    explicit TWork(QWidget* owner);
    ~TWork() override;

private:
    std::unique_ptr<Ui::TWork> ui_;
};

} // namespace ortavina
