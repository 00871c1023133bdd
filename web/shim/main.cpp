// The browser build's entry. Once the program has waited (ASYNCIFY), what its
// main returns reaches nobody, and the page would never learn of the end: so
// the program's main is compiled under another name and its result is the
// code of an exit.
#include <cstdlib>

int torvaneProgramMain(int argc, char** argv);

int main(int argc, char** argv) { std::exit(torvaneProgramMain(argc, argv)); }
