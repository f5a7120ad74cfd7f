/*
 * Registers compiled-in resources before runApplication runs the program.
 */
#include "app/composition.h"

#include <QtGlobal>

int main(int argc, char** argv) {
    // This macro fails to link inside a namespace; keep it here.
    Q_INIT_RESOURCE(resources);
    return ortavina::runApplication(argc, argv);
}
