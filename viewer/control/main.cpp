#include "viewer/control/startup.h"

int main(int argc, char** argv) { return torvaneMain(argc, argv); }
