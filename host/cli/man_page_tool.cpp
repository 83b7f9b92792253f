// Writes the manual page at build time: man_page_tool VERSION OUTPUT.
#include <fstream>
#include <iostream>

#include "host/cli/man_page.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: man_page_tool VERSION OUTPUT\n";
        return 2;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << cli::man_page(argv[1]);
    out.close();
    if (!out) {
        std::cerr << "man_page_tool: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
