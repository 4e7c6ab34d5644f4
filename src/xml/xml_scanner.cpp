#include "xml/xml_scanner.h"

#include <array>

#include "xml/xml_diagnostics.h"

namespace {

// Character classes, one bit each, for the codes below U+0080.
enum : uint8_t {
  kSpace = 0x01,      // tab, LF, CR, space
  kTagNameEnd = 0x02, // tokenizer: where a start- or end-tag name stops
  kNameToken = 0x04,  // tag-name token: where an element name stops
  kAttrToken = 0x08,  // attribute walk: where a plain token stops
  kValueEnd = 0x10,   // attribute walk: where an unquoted value stops
};

constexpr std::array<uint8_t, 128> MakeClasses() {
  std::array<uint8_t, 128> c{};
  for (char16_t ch : {u' ', u'\t', u'\n', u'\r'})
    c[ch] |= kSpace | kTagNameEnd | kNameToken | kAttrToken | kValueEnd;
  c[u'/'] |= kTagNameEnd | kNameToken | kAttrToken;
  c[u'>'] |= kTagNameEnd | kNameToken | kAttrToken | kValueEnd;
  for (char16_t ch : {u'!', u'"', u'\'', u';', u'<', u'=', u'?', u'\\'}) c[ch] |= kNameToken;
  c[u'='] |= kAttrToken;
  c[u'?'] |= kAttrToken;
  return c;
}
constexpr std::array<uint8_t, 128> kClasses = MakeClasses();

inline bool Is(char16_t ch, uint8_t cls) { return ch < 128 && (kClasses[ch] & cls) != 0; }

inline bool StartsTagName(char16_t ch) {
  return (ch >= u'A' && ch <= u'Z') || ch == u'_' || ch == u':' || ch > 0x60;
}

inline char16_t AsciiLower(char16_t ch) { return (ch >= u'A' && ch <= u'Z') ? ch + 32 : ch; }

void RecordError(ScannedNode& node, std::u16string_view entry) {
  if (node.errorText) AddDiagnostic(*node.errorText, entry, std::nullopt, 0, node.start);
}

void RecordUnterminated(ScannedNode& node, std::u16string_view type) {
  if (node.errorText)
    AddDiagnostic(*node.errorText, u"unterminated_tag_syntax", type, kDiagType, node.start);
}

// Quote tracking inside a start tag: '=' makes a value expected; a quote then opens a quoted
// value, anything else an unquoted one that closes at whitespace.
struct QuoteState {
  bool expectValue = false;
  char16_t quote = 0;        // open quote character, 0 when none
  int32_t unquotedLength = -1;  // characters of the open unquoted value, -1 when none

  // Feeds one character; true when it may end the tag as a '>'.
  bool Feed(char16_t ch) {
    if (quote) {
      if (ch == quote) quote = 0;
      return false;
    }
    if (unquotedLength >= 0) {
      if (Is(ch, kSpace)) {
        unquotedLength = -1;
      } else if (ch != u'>') {
        ++unquotedLength;
      }
      return ch == u'>';
    }
    if (expectValue) {
      if (Is(ch, kSpace)) return false;
      expectValue = false;
      if (ch == u'"' || ch == u'\'') {
        quote = ch;
        return false;
      }
      if (ch == u'>') return true;
      unquotedLength = 1;
      return false;
    }
    if (ch == u'=') expectValue = true;
    return ch == u'>';
  }
};

// Error recovery: the node ends after the next '>' outside quotes or before the next '<'.
// Returns the end position; sets reachedEnd when the text ran out, sawGreater when a '>'
// ended it.
int32_t Recover(const char16_t* t, int32_t p, bool& reachedEnd, bool& sawGreater) {
  QuoteState q;
  reachedEnd = sawGreater = false;
  for (;; ++p) {
    char16_t ch = t[p];
    if (ch == 0) {
      reachedEnd = true;
      return p;
    }
    if (ch == u'<') return p;
    if (q.Feed(ch) && ch == u'>') {
      sawGreater = true;
      return p + 1;
    }
  }
}

NodeKind Finish(ScanCursor& cursor, ScannedNode& node, NodeKind kind, int32_t end) {
  node.kind = kind;
  node.length = end - node.start;
  cursor.next = end;
  return kind;
}

NodeKind ErrorNode(ScanCursor& cursor, ScannedNode& node, std::u16string_view entry,
                   int32_t resumeAt) {
  RecordError(node, entry);
  bool reachedEnd, sawGreater;
  int32_t end = Recover(cursor.text, resumeAt, reachedEnd, sawGreater);
  if (reachedEnd) RecordUnterminated(node, u"tag");
  return Finish(cursor, node, kNodeError, end);
}

NodeKind Unterminated(ScanCursor& cursor, ScannedNode& node, std::u16string_view type,
                      int32_t end) {
  RecordUnterminated(node, type);
  return Finish(cursor, node, kNodeError, end);
}

NodeKind ScanStartTag(ScanCursor& cursor, ScannedNode& node) {
  const char16_t* t = cursor.text;
  int32_t p = node.start + 1;
  cursor.tokenStart = p;
  while (t[p] && !Is(t[p], kTagNameEnd)) ++p;
  cursor.tokenEnd = p - 1;
  QuoteState q;
  for (;; ++p) {
    char16_t ch = t[p];
    if (ch == 0) return Unterminated(cursor, node, u"start_tag", p);
    if (q.quote) {
      // Inside a quoted value nothing matters but its closing quote: skip straight to it.
      while (t[p] && t[p] != q.quote) ++p;
      if (t[p] == 0) return Unterminated(cursor, node, u"start_tag", p);
      q.quote = 0;
      continue;
    }
    if (q.Feed(ch)) {
      // "/>" closes an empty tag unless the slash is inside an unquoted value, after its
      // first character (a path written without quotes).
      if (t[p - 1] == u'/' && q.unquotedLength < 2)
        node.flags |= ScannedNode::kEmptyTag;
      return Finish(cursor, node, kNodeStartTag, p + 1);
    }
  }
}

NodeKind ScanEndTag(ScanCursor& cursor, ScannedNode& node) {
  const char16_t* t = cursor.text;
  int32_t p = node.start + 2;
  cursor.tokenStart = p;
  while (t[p] && !Is(t[p], kTagNameEnd)) ++p;
  cursor.tokenEnd = p - 1;
  while (t[p] && t[p] != u'>') ++p;
  if (!t[p]) return Unterminated(cursor, node, u"end_tag", p);
  return Finish(cursor, node, kNodeEndTag, p + 1);
}

// Finds the first '>' at or after p that is preceded by `before` (count times); returns the
// position after it, or -1 with p left at the end of the text.
int32_t FindClose(const char16_t* t, int32_t& p, char16_t before, int count) {
  for (; t[p]; ++p) {
    if (t[p] != u'>') continue;
    bool ok = true;
    for (int i = 1; i <= count; ++i) ok = ok && t[p - i] == before;
    if (ok) return p + 1;
  }
  return -1;
}

// From the '<' of a construct nested in a document type declaration. Returns the position
// after it, or -1 at the end of the text; `error` is set when the construct is malformed, and
// `stoppedAtLess` when its recovery stopped before a '<' rather than after a '>'.
int32_t ScanDoctypeConstruct(const char16_t* t, int32_t p, ScannedNode& node, bool& error,
                             bool& stoppedAtLess) {
  error = false;
  stoppedAtLess = false;
  char16_t c1 = t[p + 1];
  if (c1 == u'!' && t[p + 2] == u'-' && t[p + 3] == u'-') {
    int32_t q = p + 4;
    return FindClose(t, q, u'-', 2);
  }
  if (c1 == u'!' && (t[p + 2] == u'A' || t[p + 2] == u'E' || t[p + 2] == u'N')) {
    char16_t quote = 0;
    for (int32_t q = p + 3; t[q]; ++q) {
      if (quote) {
        if (t[q] == quote) quote = 0;
      } else if (t[q] == u'"' || t[q] == u'\'') {
        quote = t[q];
      } else if (t[q] == u'>') {
        return q + 1;
      }
    }
    return -1;
  }
  if (c1 == u'?') {
    int32_t q = p + 2;
    return FindClose(t, q, u'?', 1);
  }
  if (c1 != u'!' && c1 != 0 && StartsTagName(c1)) {
    int32_t q = p + 2;
    while (t[q] && t[q] != u'>') ++q;
    return t[q] ? q + 1 : -1;
  }
  if (c1 == 0 || (c1 == u'!' && t[p + 2] == 0)) return -1;
  error = true;
  RecordError(node, u"doctype_tag_syntax");
  bool reachedEnd, sawGreater;
  int32_t end = Recover(t, p + 1, reachedEnd, sawGreater);
  if (reachedEnd) return -1;
  stoppedAtLess = !sawGreater;
  return end;
}

NodeKind ScanDoctype(ScanCursor& cursor, ScannedNode& node) {
  const char16_t* t = cursor.text;
  int32_t p = node.start + 3;
  char16_t quote = 0;
  for (;;) {
    char16_t ch = t[p];
    if (ch == 0) return Unterminated(cursor, node, u"document_type", p);
    if (quote) {
      if (ch == quote) quote = 0;
      ++p;
    } else if (ch == u'"' || ch == u'\'') {
      quote = ch;
      ++p;
    } else if (ch == u'>') {
      return Finish(cursor, node, kNodeDocumentType, p + 1);
    } else if (ch == u'<') {
      bool error, stoppedAtLess;
      int32_t after = ScanDoctypeConstruct(t, p, node, error, stoppedAtLess);
      if (after < 0) {
        while (t[p]) ++p;
        return Unterminated(cursor, node, u"document_type", p);
      }
      // A malformed construct whose recovery stops at a '<' ends the declaration as an
      // error node; one that closes with its own '>' leaves the declaration going on.
      if (error && stoppedAtLess) return Finish(cursor, node, kNodeError, after);
      p = after;
    } else {
      ++p;
    }
  }
}

NodeKind ScanMarkup(ScanCursor& cursor, ScannedNode& node) {
  const char16_t* t = cursor.text;
  const int32_t s = node.start;
  char16_t c1 = t[s + 1];
  if (c1 == 0) return Unterminated(cursor, node, u"tag", s + 1);
  if (StartsTagName(c1)) return ScanStartTag(cursor, node);
  if (c1 == u'/') return ScanEndTag(cursor, node);
  if (c1 == u'?') {
    int32_t p = s + 2;
    int32_t end = FindClose(t, p, u'?', 1);
    if (end < 0) return Unterminated(cursor, node, u"processing_instruction", p);
    return Finish(cursor, node, kNodeProcessingInstruction, end);
  }
  if (c1 != u'!') return ErrorNode(cursor, node, u"first_tag_syntax", s + 1);
  char16_t c2 = t[s + 2];
  if (c2 == 0) return Unterminated(cursor, node, u"tag", s + 2);
  if (c2 == u'-') {
    char16_t c3 = t[s + 3];
    if (c3 == 0) return Unterminated(cursor, node, u"tag", s + 3);
    if (c3 != u'-') return ErrorNode(cursor, node, u"comment_tag_syntax", s + 3);
    // The dashes of the opening count toward the closing "-->", so "<!-->" is complete.
    int32_t p = s + 4;
    int32_t end = FindClose(t, p, u'-', 2);
    if (end < 0) return Unterminated(cursor, node, u"comment", p);
    return Finish(cursor, node, kNodeComment, end);
  }
  if (c2 == u'[') {
    char16_t c3 = t[s + 3];
    if (c3 == 0) return Unterminated(cursor, node, u"tag", s + 3);
    if (c3 != u'C') return ErrorNode(cursor, node, u"cdata_section_syntax", s + 3);
    int32_t p = s + 4;
    for (; t[p]; ++p)
      if (t[p] == u']' && t[p + 1] == u']' && t[p + 2] == u'>')
        return Finish(cursor, node, kNodeCData, p + 3);
    return Unterminated(cursor, node, u"cdata_section", p);
  }
  if (c2 == u'D') return ScanDoctype(cursor, node);
  return ErrorNode(cursor, node, u"exclamation_tag_syntax", s + 2);
}

}  // namespace

bool SkipWhiteSpace(ScanCursor& cursor) {
  int32_t p = cursor.next;
  while (Is(cursor.text[p], kSpace)) ++p;
  cursor.next = p;
  cursor.tokenStart = p;
  cursor.tokenEnd = p - 1;
  return cursor.text[p] != 0;
}

NodeKind NextNode(ScanCursor& cursor, ScannedNode& node) {
  const char16_t* t = cursor.text;
  int32_t p = cursor.next;
  node.start = p;
  node.flags = 0;
  if (t[p] == 0) return Finish(cursor, node, kNodeEndOfText, p);
  if (t[p] == u'<') return ScanMarkup(cursor, node);
  // Character data: whitespace until the first other character; a '>' ends the run.
  NodeKind kind = kNodeWhiteSpace;
  for (;;) {
    char16_t ch = t[p];
    if (ch == 0 || ch == u'<') break;
    if (!Is(ch, kSpace)) kind = kNodeText;
    ++p;
    if (ch == u'>') break;
  }
  return Finish(cursor, node, kind, p);
}

bool NameMatches(const ScanCursor& cursor, std::u16string_view name) {
  int32_t n = cursor.tokenLength();
  if (n < 0) n = 0;
  if (name.size() < static_cast<size_t>(n)) return false;
  bool fold = (cursor.flags & ScanCursor::kIgnoreCase) != 0;
  const char16_t* token = cursor.text + cursor.tokenStart;
  for (int32_t i = 0; i < n; ++i) {
    char16_t a = token[i], b = name[i];
    if (a == b) {
      // Past the first non-ASCII pair the comparison is exact.
      if (a >= 0x80) fold = false;
      continue;
    }
    if (fold && a < 0x80 && b < 0x80 && AsciiLower(a) == AsciiLower(b)) continue;
    return false;
  }
  if (name.size() == static_cast<size_t>(n)) return true;
  char16_t after = name[n];
  return after == 0 || after == u' ' || after == u'/' || after == u'=' || after == u'[' ||
         after == u']';
}

bool ScanTagName(ScanCursor& cursor) {
  if (!SkipWhiteSpace(cursor)) return false;
  const char16_t* t = cursor.text;
  int32_t p = cursor.next;
  while (t[p] && !Is(t[p], kNameToken)) ++p;
  cursor.tokenStart = cursor.next;
  cursor.tokenEnd = p - 1;
  cursor.next = p;
  return true;
}

bool FindAttributeToken(ScanCursor& cursor, std::u16string_view name) {
  const char16_t* t = cursor.text;
  enum { kTagName, kNames, kAfterMatch, kValue } state = kTagName;
  bool wanted = false;  // the value expected is the one asked for
  int32_t matchStart = 0, matchEnd = -1;
  int32_t p = cursor.next;
  int32_t lastTokenEnd = p;

  auto bareName = [&] {
    cursor.tokenStart = matchStart;
    cursor.tokenEnd = matchEnd;
    cursor.flags = (cursor.flags & ~ScanCursor::kQuotedValue) | ScanCursor::kBareName;
    cursor.next = matchEnd + 1;
    return true;
  };

  for (;;) {
    while (Is(t[p], kSpace)) ++p;
    char16_t ch = t[p];
    if (ch == 0) break;
    int32_t start, end, after;  // token start, inclusive end, and where scanning resumes
    bool quoted = false;
    if (ch == u'"' || ch == u'\'') {
      quoted = true;
      start = p + 1;
      int32_t q = start;
      while (t[q] && t[q] != ch) ++q;
      end = q - 1;
      after = t[q] ? q + 1 : q;
    } else if (state == kValue) {
      int32_t q = p;
      while (t[q] && !Is(t[q], kValueEnd)) ++q;
      // "name=>" has an empty value; the '>' still ends the tag.
      start = p;
      end = q - 1;
      after = q;
    } else {
      int32_t q = p;
      while (t[q] && !Is(t[q], kAttrToken)) ++q;
      if (q == p) ++q;  // a lone delimiter is a token of its own
      start = p;
      end = q - 1;
      after = q;
    }

    if (state == kValue) {
      if (wanted) {
        cursor.tokenStart = start;
        cursor.tokenEnd = end;
        cursor.flags &= ~ScanCursor::kBareName;
        if (quoted)
          cursor.flags |= ScanCursor::kQuotedValue;
        else
          cursor.flags &= ~ScanCursor::kQuotedValue;
        cursor.next = after;
        return true;
      }
      state = kNames;
      p = lastTokenEnd = after;
      continue;
    }
    if (state == kAfterMatch && !(!quoted && t[start] == u'=' && end == start)) return bareName();
    if (!quoted && end == start && (t[start] == u'>' || t[start] == u'/' || t[start] == u'?'))
      break;  // the tag ends
    if (!quoted && end == start && t[start] == u'=') {
      wanted = state == kAfterMatch;
      state = kValue;
      p = lastTokenEnd = after;
      continue;
    }
    if (!quoted) {
      if (state == kTagName) {
        state = kNames;
      } else {
        cursor.tokenStart = start;
        cursor.tokenEnd = end;
        if (NameMatches(cursor, name)) {
          state = kAfterMatch;
          matchStart = start;
          matchEnd = end;
        }
      }
    }
    p = lastTokenEnd = after;
  }
  if (state == kAfterMatch) return bareName();
  cursor.next = lastTokenEnd;
  return false;
}
