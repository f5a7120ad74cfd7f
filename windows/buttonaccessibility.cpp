/*
 * Gives tool buttons whose object name starts with "ToolButton" a screen reader interface that
 * names them, tells whether they are down and presses them as a click would. Once the factory is
 * installed, Qt offers it objects by class name, and a null answer leaves an object to other
 * factories.
 */
#include "windows/buttonaccessibility.h"

#include <QAccessibleWidget>
#include <QToolButton>

namespace ortavina {
namespace {

class ToolbarButtonAccessible : public QAccessibleWidget {
public:
    explicit ToolbarButtonAccessible(QToolButton* button)
        : QAccessibleWidget(button, QAccessible::PushButton) {}

    QToolButton* button() const { return static_cast<QToolButton*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && !button()->accessibleName().isEmpty())
            return button()->accessibleName();
        // The tool tip is the name even when empty; the button's own text is not consulted.
        if (t == QAccessible::Name)
            return button()->toolTip();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = button()->isCheckable();
        s.checked = button()->isChecked();
        // A checked button counts as pressed after the mouse lets go: isDown() is then false,
        // isChecked() true.
        s.pressed = button()->isDown() || button()->isChecked();
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        // A disabled button offers no press, matching the test in doAction().
        if (button()->isEnabled())
            names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == pressAction() && button()->isEnabled())
            button()->click(); // the command's own handler, as a click runs it
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    // Qt also tries base class names, so subclasses of QToolButton match here too; this check
    // makes the cast below valid.
    if (className != QLatin1String("QToolButton") || !object->isWidgetType() ||
        !object->objectName().startsWith(QLatin1String("ToolButton")))
        return nullptr;
    return new ToolbarButtonAccessible(static_cast<QToolButton*>(object));
}

} // namespace

void installButtonAccessibility() {
    // The static's initialiser runs on the first call only.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
}

} // namespace ortavina
