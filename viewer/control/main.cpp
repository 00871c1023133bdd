#include "viewer/control/startup.h"

int main(int argc, char** argv) {
    initialiseModules();
    return torvaneMain(argc, argv);
}
