// Writes the reference of the section's elements: element_reference_tool OUTPUT.
#include <fstream>
#include <iostream>

#include "host/cli/element_reference.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: element_reference_tool OUTPUT\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << cli::element_reference();
    out.close();
    if (!out) {
        std::cerr << "element_reference_tool: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
