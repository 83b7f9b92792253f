#include "fuzz/support/known_findings.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace known_findings {
namespace {

// What TinyXML's LoadFile hands its parser: LF line ends, the text ended at its first NUL.
std::string as_loaded(const uint8_t* data, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size && data[i] != 0; ++i) {
        if (data[i] == '\r') {
            text += '\n';
            if (i + 1 < size && data[i + 1] == '\n') ++i;
        } else {
            text += static_cast<char>(data[i]);
        }
    }
    return text;
}

// TinyXML's printed form of a text it loads with a root element; false otherwise.
bool printed_form(const std::string& text, std::string& printed) {
    const std::string padded = text + std::string(8, '\0');
    TiXmlDocument document;
    document.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error() || document.RootElement() == nullptr) return false;
    char* buffer = nullptr;
    std::size_t buffer_size = 0;
    std::FILE* stream = open_memstream(&buffer, &buffer_size);
    if (stream == nullptr) return false;
    document.SaveFile(stream);
    std::fclose(stream);
    printed.assign(buffer, buffer_size);
    std::free(buffer);
    return true;
}

}  // namespace

bool strict() { return std::getenv("CLOUDSCAN_FUZZ_STRICT") != nullptr; }

bool tinyxml_reprint_fails(const uint8_t* data, std::size_t size) {
    std::string printed;
    if (!printed_form(as_loaded(data, size), printed)) return false;
    std::string again;
    return !printed_form(printed, again) || again != printed;
}

}  // namespace known_findings
