// Writes the manual page at build time: man_page_tool VERSION LIBDIR DATADIR DOCDIR OUTPUT, the
// directories as the install makes them.
#include <fstream>
#include <iostream>

#include "host/cli/man_page.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: man_page_tool VERSION LIBDIR DATADIR DOCDIR OUTPUT\n";
        return 2;
    }
    std::ofstream out(argv[5], std::ios::binary | std::ios::trunc);
    out << cli::man_page(argv[1], {argv[2], argv[3], argv[4]});
    out.close();
    if (!out) {
        std::cerr << "man_page_tool: cannot write " << argv[5] << "\n";
        return 1;
    }
    return 0;
}
