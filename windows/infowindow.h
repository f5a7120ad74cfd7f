#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class THtml;
}

namespace ortavina {

class HtmlView;

// Html, the book information window: the book's information page, loaded once at start-up.
class THtml : public QWidget {
    Q_OBJECT
public:
    explicit THtml(QWidget* owner);
    ~THtml() override;

    HtmlView* Viewer() const;

    int Docked = 0;
    int DockOffset = 0;

private:
    std::unique_ptr<Ui::THtml> ui_;
};

} // namespace ortavina
