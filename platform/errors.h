#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace ortavina {

// An error that ends the handler it was raised in and reaches the application's error handler.
class AppError : public std::exception {
public:
    explicit AppError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// The exact text the built-in player raises for a command given while no file is open.
inline const QString kNoDeviceOpen = QStringLiteral("No MCI device open");

QString messageOf(const std::exception& error);

} // namespace ortavina
