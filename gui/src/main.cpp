// The quillet program.
#include "runtime/program.hpp"

int main(int argc, char** argv) {
    return quillet::view::gui_main(argc, argv);
}
