/*
 * Gets an error's text, using AppError's QString directly and decoding what() otherwise.
 */
#include "platform/errors.h"

namespace ortavina {

QString messageOf(const std::exception& error) {
    if (const auto* app = dynamic_cast<const AppError*>(&error))
        return app->message();
    return QString::fromLocal8Bit(error.what());
}

} // namespace ortavina
