// The quillet program.
#include "view/program.hpp"

int main(int argc, char** argv) {
    return quillet::view::gui_main(argc, argv);
}
