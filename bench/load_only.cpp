// The floor of a whole command: a process that only loads the document with TinyXML's LoadFile
// (and, given --save, saves it again with SaveFile), to compare the cloudscan-config commands with.
#include <tinyxml.h>

#include <cstring>

int main(int argc, char** argv) {
    const bool save = argc == 3 && std::strcmp(argv[1], "--save") == 0;
    if (argc != 2 && !save) return 2;
    TiXmlDocument document(argv[argc - 1]);
    if (!document.LoadFile()) return 1;
    return save && !document.SaveFile() ? 1 : 0;
}
