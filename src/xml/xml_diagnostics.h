// The diagnostics recorder: what happened while a document was read, decoded and parsed,
// kept as a run of empty XML elements ("<read encoding="UTF-8" length="12"/>...").
//
// Entries are built with the document's own editing operations on a temporary document, so
// the text is always well-formed markup with escaped values. A text of 1000 characters or
// more takes no further entries; nothing in the program reads the entries back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "xml/element_store.h"

class CXmlDocument;

// Flag word of AddDiagnostic: which names the value and the numbers are written under.
inline constexpr uint32_t kDiagCount = 0x1;      // number is "count"
inline constexpr uint32_t kDiagType = 0x2;       // value is "type"
inline constexpr uint32_t kDiagNumberN = 0x4;    // number is "n"
inline constexpr uint32_t kDiagEncoding = 0x8;   // value is "encoding"
inline constexpr uint32_t kDiagLength = 0x10;    // number is "length"
inline constexpr uint32_t kDiagUpdate = 0x20;    // update the first entry of that name
inline constexpr uint32_t kDiagMessage = 0x40;   // value is "msg"
inline constexpr size_t kDiagTextCap = 1000;

// Without a number bit, the number is written as "offset" unless it is -1; a second number
// other than -1 is written as "offset2".
void AddDiagnostic(std::u16string& target, std::u16string_view entry,
                   std::optional<std::u16string_view> value, uint32_t flags,
                   int64_t number = -1, int64_t number2 = -1);

// Inserts "<name/>" after the current element (or at the end of the parent's content when
// there is none) and makes it current.
bool AppendElement(CXmlDocument& doc, std::u16string_view tagName);
// Adds the attribute to the element's start tag, or replaces its value; the value is escaped.
// Fails without an element or without a current element.
bool SetAttribute(CXmlDocument& doc, ElementRef element, std::u16string_view name,
                  std::u16string_view value);
