// Scanners that read markup out of a UTF-16 text in place.
//
// The text ends at its first U+0000 (a loaded document never holds one). Nothing here
// allocates or copies the text: a scan keeps only its cursor and a few state bits. Only
// characters below U+0080 are ever delimiters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ScanCursor {
  static constexpr uint32_t kIgnoreCase = 0x8;      // NameMatches ignores ASCII case
  static constexpr uint32_t kQuotedValue = 0x8000;  // the last token was a quoted value
  static constexpr uint32_t kBareName = 0x10000;    // the attribute found has no value

  const char16_t* text = nullptr;
  int32_t tokenStart = 0;
  int32_t tokenEnd = -1;  // inclusive
  int32_t next = 0;
  uint32_t flags = 0;

  int32_t tokenLength() const { return tokenEnd - tokenStart + 1; }
  std::u16string_view token() const {
    return std::u16string_view(text + tokenStart, static_cast<size_t>(tokenLength()));
  }
};

enum NodeKind : int32_t {
  kNodeEndOfText = -2,
  kNodeError = -1,
  kNodeEndTag = 0,
  kNodeStartTag = 1,
  kNodeText = 2,
  kNodeWhiteSpace = 4,
  kNodeCData = 8,
  kNodeProcessingInstruction = 16,
  kNodeComment = 32,
  kNodeDocumentType = 64,
};

struct ScannedNode {
  static constexpr uint32_t kEmptyTag = 0x10000;  // '<' name ... "/>"

  NodeKind kind = kNodeEndOfText;
  int32_t start = 0;
  int32_t length = 0;
  uint32_t flags = 0;
  // Receives the syntax-error entries of the scan (diagnostics format). Several nodes may
  // share one error text; each entry is appended once.
  std::u16string* errorText = nullptr;

  bool isEmptyTag() const { return (flags & kEmptyTag) != 0; }
};

// Whitespace is exactly tab, line feed, carriage return and space.
inline bool IsXmlWhiteSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Advances next over whitespace; tokenStart = next, tokenEnd = next - 1. True when a
// character other than the end of the text follows.
bool SkipWhiteSpace(ScanCursor& cursor);

// Scans one node from cursor.next, fills node and moves next past it. For start and end tags
// the name is left in tokenStart..tokenEnd.
NodeKind NextNode(ScanCursor& cursor, ScannedNode& node);

// The cursor's last token against a search name: the name must begin with the token and go on
// with its end or one of ' ', '/', '=', '[' or ']'.
bool NameMatches(const ScanCursor& cursor, std::u16string_view name);

// From just after an element's '<': skips whitespace and leaves the tag name in the token.
// False at the end of the text.
bool ScanTagName(ScanCursor& cursor);

// From just after a tag's '<': finds the attribute's value (or, for a bare attribute, its
// name) and leaves it in the token, with kQuotedValue telling whether it was quoted. On
// failure next is left just after the last token before the tag's end.
bool FindAttributeToken(ScanCursor& cursor, std::u16string_view name);
