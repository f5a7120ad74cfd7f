/*
 * Runs the tests inside one Qt application, on the offscreen platform unless QT_QPA_PLATFORM
 * already names another when the application is constructed.
 */
#include "platform/application.h"
#include "player/texts.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Q_INIT_RESOURCE(resources);
    ortavina::TApplication app(argc, argv);
    app.Title = ortavina::texts::AppTitle;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
