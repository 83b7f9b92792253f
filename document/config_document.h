// Loading and saving the configuration document as a whole.
#pragma once

#include <cstddef>
#include <string>

#include "document/document_limits.h"
#include "platform/error.h"

class TiXmlDocument;
namespace platform {
class loaded_file;
}

// What a load came to, and why it refused the document, as the load itself found it.
struct load_result {
    enum class status {
        loaded,
        unreadable,       // the file could not be opened or read: `file` says why
        empty,            // the file holds nothing to parse
        over_limit,       // the text passes a document limit: `limit`
        not_well_formed,  // TinyXML's error, at `row` and `column` (0 where positions are not
                          // recorded) with its description `description`
    };
    status what = status::loaded;
    platform::outcome file = platform::outcome::success();
    document_limit limit = document_limit::none;
    int row = 0;
    int column = 0;
    std::string description;
    std::size_t text_bytes = 0;  // the length of the text parsed (line ends made LF), when parsed

    // True when the document loaded, so that a caller that needs only that tests it as a bool.
    operator bool() const { return what == status::loaded; }
};

// Loads the file named by the document's value (its ANSI path). The file is only read; anything
// but a well-formed document within the document limits (document/document_limits.h) is refused,
// with the reason.
load_result load_config_document(TiXmlDocument& document);

// The same load with TinyXML's row and column recorded for every node (and for a parse error),
// for the command's check; the module's own loads record none.
load_result load_config_document_with_positions(TiXmlDocument& document);

// The export's load: as the load above, and `origin` keeps the file that was read, so that the
// save replaces that very file. With positions, for the command's account of a failed export.
load_result load_config_document(TiXmlDocument& document, platform::loaded_file& origin);
load_result load_config_document_with_positions(TiXmlDocument& document,
                                                platform::loaded_file& origin);

// Saves the document over the file `origin` read, in TinyXML's printed layout. The file is either
// replaced whole or left as it was; false on any failure.
bool save_config_document(const TiXmlDocument& document, platform::loaded_file& origin);
