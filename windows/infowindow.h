#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class THtml;
}

namespace ortavina {

class Beeper;
class HtmlView;
class Shell;

// Html, the book information window: the book's information page, loaded once at start-up.
// Its link handler serves the illustrations window as well.
class THtml : public QWidget {
    Q_OBJECT
public:
    THtml(QWidget* owner, Beeper* beeper, Shell* shell);
    ~THtml() override;

    HtmlView* Viewer() const;

    // The link handler: an mp3 link asks for its fragment, any other goes to the desktop; the
    // page itself never changes.
    void ViewerHotSpotClick(const QString& SRC);
    void ViewerHotSpotTargetClick(const QString& Target, const QString& URL);

    int Docked = 0;
    int DockOffset = 0;
    // 1: beeps on activation, and the focus does not follow the mouse.
    int SoundConfirm = 0;

signals:
    // A fragment link: the path to look up among the fragments.
    void fragmentLinkClicked(const QString& path);

protected:
    void changeEvent(QEvent* event) override;

private:
    void FormActivate();
    void ViewerMouseMove(QWidget* page);

    std::unique_ptr<Ui::THtml> ui_;
    Beeper* beeper_;
    Shell* shell_;
};

// What the focus does when the mouse moves over a satellite's page: with sound confirmation off,
// the window under the mouse becomes the active one.
void followMouse(QWidget* window, QWidget* control, int soundConfirm);

} // namespace ortavina
