// The export operation: the root's cloudscan child of an existing configuration file is replaced
// by a section built from the current settings, and the file is saved in place. Takes the wide
// path handed to the entry point; returns 0 or -1 and logs its own failures.
#pragma once

#include <cstddef>

#include "document/config_document.h"
#include "platform/codepage.h"
#include "platform/file.h"

// The export opens a path of at most 260 bytes and its NUL in the ANSI code page.
constexpr std::size_t export_path_byte_limit = 261;

int export_to_config_file(const char16_t* config_path);

// Where an export stops before it writes the file, and why, as its steps decide in their order.
struct export_refusal {
    enum class step {
        none,     // nothing stops it before the write
        path,     // `path`; `path_bytes` is the length of a path too long
        load,     // `load`
        no_root,  // the document has nowhere to put the section
        reprint,  // printed, the document would not load again
        replace,  // the file may not be replaced: `replace`
    };
    step at = step::none;
    platform::path_refusal path = platform::path_refusal::none;
    std::size_t path_bytes = 0;
    load_result load;
    platform::replacement_refusal replace;

    explicit operator bool() const { return at != step::none; }
};

// What would stop the export of `config_path`, found by its own steps, without asking korvel
// anything or writing anything; the load records TinyXML's positions, so that a parse error has
// its place. For the command, which tells why the module's export failed.
export_refusal export_refusal_of(const char16_t* config_path);
