// TinyXML parses, copies, prints and destroys documents recursively, so a deeply nested document
// exhausts the stack. Documents nested deeper than this are refused before they reach the parser.
#pragma once

#include <cstddef>
#include <string_view>

constexpr std::size_t max_element_depth = 500;

// True when no element of the document text lies more than max_element_depth elements deep.
bool nesting_within_limit(std::string_view document_text);

// The deepest element level in the document text as TinyXML 2.6.2's parser reaches it (the root
// element is level 1, a self-closing element counts at its own level), or the first level above
// `stop_above` once one is found. Linear in the text and without recursion.
std::size_t element_nesting_depth(std::string_view document_text, std::size_t stop_above);
