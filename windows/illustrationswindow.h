#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TInfo;
}

namespace ortavina {

class HtmlView;

// Info, the illustrations window: the current fragment's page, or the help page.
class TInfo : public QWidget {
    Q_OBJECT
public:
    explicit TInfo(QWidget* owner);
    ~TInfo() override;

    HtmlView* Viewer() const;

    int Docked = 0;
    int DockOffset = 0;

private:
    std::unique_ptr<Ui::TInfo> ui_;
};

} // namespace ortavina
