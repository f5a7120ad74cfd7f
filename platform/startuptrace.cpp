/*
 * Logs a named step with the monotonic clock's time in seconds; the clock is read only when the
 * category's debug output is on.
 */
#include "platform/startuptrace.h"

#include <QLoggingCategory>

#include <ctime>

namespace ortavina {
namespace {
Q_LOGGING_CATEGORY(lcStartup, "ortavina.startup", QtWarningMsg)
} // namespace

void startupStep(const char* step) {
    if (!lcStartup().isDebugEnabled())
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    qCDebug(lcStartup, "%s at %.3f", step, double(now.tv_sec) + double(now.tv_nsec) / 1e9);
}

} // namespace ortavina
