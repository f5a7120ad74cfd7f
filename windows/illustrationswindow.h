#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TInfo;
}

namespace ortavina {

class Beeper;
class HtmlView;
class THtml;

// Info, the illustrations window: the current fragment's page, or the help page. Its links go
// to the information window's link handler.
class TInfo : public QWidget {
    Q_OBJECT
public:
    TInfo(QWidget* owner, Beeper* beeper, THtml* html);
    ~TInfo() override;

    HtmlView* Viewer() const;

    // The help command: the window shown (activated only when it was hidden) with the help
    // page.
    void ShowHelp();

    int Docked = 0;
    int DockOffset = 0;
    // 1: beeps on activation, and the focus does not follow the mouse.
    int SoundConfirm = 0;

protected:
    void changeEvent(QEvent* event) override;

private:
    void FormActivate();
    void ViewerMouseMove(QWidget* page);

    std::unique_ptr<Ui::TInfo> ui_;
    Beeper* beeper_;
};

} // namespace ortavina
