// The browser build's entry. Once the program has waited (ASYNCIFY), what its
// main returns reaches nobody, and the page would never learn of the end: so
// the program's main is compiled under another name and its result is the
// code of an exit. Started under the name prn2png (the page's thisProgram),
// the program is that converter, whose main is compiled in as well.
#include <cstdlib>
#include <string_view>

int torvaneProgramMain(int argc, char** argv);
int prn2pngMain(int argc, char** argv);

int main(int argc, char** argv) {
    const std::string_view name = argc > 0 ? argv[0] : "";
    if (name == "prn2png") std::exit(prn2pngMain(argc, argv));
    std::exit(torvaneProgramMain(argc, argv));
}
