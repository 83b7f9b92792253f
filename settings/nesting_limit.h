// TinyXML parses, copies, prints and destroys documents recursively, so a deeply nested document
// exhausts the stack. Documents nested deeper than this are refused before they reach the parser.
#pragma once

#include <cstddef>
#include <string_view>

constexpr std::size_t max_element_depth = 500;

// True when no element of the document text lies more than max_element_depth elements deep.
bool nesting_within_limit(std::string_view document_text);
