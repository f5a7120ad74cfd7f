#pragma once

#include "platform/errors.h"

#include <QString>

#include <functional>
#include <vector>

class QDialog;
class QWidget;

namespace ortavina {

enum class MbButtons { Ok, OkCancel, YesNo };
enum class MbIcon { None, Error, Warning, Question, Information };
enum class MbResult { Ok, Cancel, Yes, No };

// Every modal prompt of the program goes through here, so that tests can answer them.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual MbResult messageBox(QWidget* parent, const QString& text, const QString& caption,
                                MbButtons buttons, MbIcon icon) = 0;
    // Cancel returns the default text, as the classic input box does.
    virtual QString inputBox(QWidget* parent, const QString& caption, const QString& prompt,
                             const QString& defaultText) = 0;
    // The standard error display: the error's message under the application's title.
    virtual void showError(QWidget* parent, const QString& title, const QString& message) = 0;
    // Asks for an existing program file; an empty string when the user cancels.
    virtual QString openProgramFile(QWidget* parent, const QString& title, const QString& filter,
                                    const QString& start) = 0;
    // Runs a dialog of the program's own modally; its result code.
    virtual int exec(QDialog& dialog) = 0;
    // Asks for a folder with the desktop's folder dialog, opened at start; empty when cancelled.
    virtual QString chooseFolder(QWidget* parent, const QString& title, const QString& start) = 0;
    // The program ends from outside (a signal, the display lost): the prompts open now close, and
    // none opens any more. A prompt closed so, or asked for afterwards, raises PromptsEnded, which
    // ends the step that asked; a report asked for afterwards is told on the terminal, and the
    // error display shows nothing more.
    virtual void endPrompts() = 0;

    // Whether a prompt is open now, and the text of the innermost one (what it asks or says, else
    // its title).
    bool PromptOpen() const { return !open_.empty(); }
    QString PromptText() const { return open_.empty() ? QString() : open_.back(); }
    // Told each prompt's text as the prompt opens.
    void SetPromptListener(std::function<void(const QString&)> listener) {
        listener_ = std::move(listener);
    }

protected:
    // Held by an implementation while one of its prompts is open.
    class Opened {
    public:
        Opened(Dialogs& dialogs, const QString& text);
        ~Opened();
        Opened(const Opened&) = delete;
        Opened& operator=(const Opened&) = delete;

    private:
        Dialogs& dialogs_;
    };

private:
    std::vector<QString> open_;
    std::function<void(const QString&)> listener_;
};

class PromptsEnded : public AppError {
public:
    PromptsEnded() : AppError(QStringLiteral("The program is ending")) {}
};

class QtDialogs final : public Dialogs {
public:
    MbResult messageBox(QWidget* parent, const QString& text, const QString& caption,
                        MbButtons buttons, MbIcon icon) override;
    QString inputBox(QWidget* parent, const QString& caption, const QString& prompt,
                     const QString& defaultText) override;
    void showError(QWidget* parent, const QString& title, const QString& message) override;
    QString openProgramFile(QWidget* parent, const QString& title, const QString& filter,
                            const QString& start) override;
    int exec(QDialog& dialog) override;
    QString chooseFolder(QWidget* parent, const QString& title, const QString& start) override;
    void endPrompts() override;

private:
    void check() const; // raises PromptsEnded once the prompts have ended
    bool ended_ = false;
};

} // namespace ortavina
