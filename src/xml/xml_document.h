// CXmlDocument: one XML (or HTML-like) document held as a single UTF-16 string, with a compact
// index of its elements beside it.
//
// The text is never split into a tree of strings. Each element is one 32-byte ElementRecord
// that says where its start tag, content and end tag lie in the text and how it is linked to
// its parent, children and siblings. Navigation moves three positions through that index;
// names, attribute values and text are read out of the string on demand and decoded then.
//
// Nothing here throws or blocks. Failures come back as false or as empty text, and leave the
// positions where they were. A document is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xml/element_store.h"

class CXmlDocument {
 public:
  CXmlDocument();
  ~CXmlDocument();
  CXmlDocument(const CXmlDocument&) = delete;
  CXmlDocument& operator=(const CXmlDocument&) = delete;

  // Loading. The result says whether the document is well-formed: it was read, the parse met
  // no syntax error, no stray end tag and no unended element, and there is exactly one
  // top-level element. A false result still leaves everything indexed that the recovery
  // rules could make out, and diagText() says why.
  //
  // The text ends at its first U+0000; null loads an empty document.
  bool LoadFromText(const char16_t* text);
  bool LoadFromText(std::u16string_view text);
  // Reads and decodes the file (byte-order mark, declared or detected encoding).
  bool LoadFromFile(std::u16string_view path);

  // Navigation among the siblings at the current level. A null or empty name takes the next
  // element of any name. On failure nothing moves.
  bool FindNextElement(const char16_t* name);
  bool FindNextElement(std::u16string_view name) { return FindNextElementIn(name, true); }
  bool EnterElement();
  bool LeaveElement();

  // Reading the current element; empty text when there is none or nothing matches.
  std::u16string GetElementName() const;
  std::u16string GetAttribute(const char16_t* name) const;
  std::u16string GetAttribute(std::u16string_view name) const { return AttributeOf(name, true); }
  std::u16string GetElementText() const;

  // The whole document text, and the diagnostics of the last load: a run of empty elements,
  // one per event ("read", "converted_to", "lone_end_tag"...).
  const std::u16string& docText() const { return docText_; }
  const std::u16string& diagText() const { return diagText_; }
  // Byte-order-mark bits of the last loaded file (kModeUtf16LeMark...).
  uint32_t modeFlags() const { return modeFlags_; }

  // The index, read-only, for whoever inspects a document.
  const ElementRecord& Record(ElementRef ref) const { return records_.At(ref); }
  int32_t recordsUsed() const { return recordsUsed_; }
  ElementRef parentRef() const { return parentRef_; }
  ElementRef currentRef() const { return currentRef_; }
  ElementRef childRef() const { return childRef_; }

  static constexpr uint32_t kModeUtf16LeMark = 0x1;
  static constexpr uint32_t kModeUtf8Mark = 0x4;
  static constexpr uint32_t kModeUtf16BeMark = 0x80;

 private:
  friend bool AppendElement(CXmlDocument& doc, std::u16string_view tagName);
  friend bool SetAttribute(CXmlDocument& doc, ElementRef element, std::u16string_view name,
                           std::u16string_view value);

  bool Parse();
  void ResetPositions();
  bool FindNextElementIn(std::u16string_view name, bool present);
  std::u16string AttributeOf(std::u16string_view name, bool present) const;
  // Shifts every record that starts after offset, and grows the ancestors of element, by
  // delta characters (editing).
  void ShiftRecords(int32_t offset, ElementRef element, int32_t delta);

  std::u16string docText_;
  std::u16string diagText_;
  ElementRef parentRef_ = 0;
  ElementRef currentRef_ = 0;
  ElementRef childRef_ = 0;
  int32_t recordsUsed_ = 0;
  int32_t currentIsElement_ = 0;
  uint32_t modeFlags_ = 0;
  CElementStore records_;
};
