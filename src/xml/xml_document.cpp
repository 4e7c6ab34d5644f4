/*
 * Holds a document as one UTF-16 text plus a flat store of element records that Parse builds, and
 * offers cursor-style navigation and reads over them. Record 0 stands for the whole document; each
 * start tag gets a record with its offset, lengths, level, parent, first child and sibling links.
 * Parse repairs unclosed and stray tags while logging them into diagText_. Navigation keeps
 * parentRef_, currentRef_ and childRef_: FindNextElement moves among the parent's children,
 * EnterElement and LeaveElement move down and up, and the getters rescan the current element's tag
 * text. Each load reparses and resets these positions.
 */
#include "xml/xml_document.h"

#include <cstring>
#include <vector>

#include "xml/document_file.h"
#include "xml/markup_text.h"
#include "xml/xml_diagnostics.h"
#include "xml/xml_scanner.h"

namespace {

// Offsets are 32-bit: a longer text is refused rather than indexed wrongly.
constexpr size_t kMaxTextLength = 0x7FFFFFF0;

bool IsSearchNameChar(char16_t c) {
  return c != 0 && c != u'/' && c != u'[' && c != u']' && c != u'@' && c != u'=' &&
         c != u'"' && c != u'\'' && !IsXmlWhiteSpace(c);
}

size_t SearchNameRun(std::u16string_view name, size_t i) {
  size_t start = i;
  while (i < name.size() && IsSearchNameChar(name[i])) ++i;
  return i - start;
}

// A search name has the form of a relative path: a tag name with an optional bracketed
// suffix (digits, '@' name with an optional value, or a name), further '/' segments, and
// optionally a final '/' '@' name. Only the first tag name takes part in matching.
bool IsValidSearchName(std::u16string_view name) {
  // e.g. "item[@id='x']/name" passes: the run "item", a bracket holding '@', "id" and a quoted
  // value, then '/' and the run "name". "a/@b" passes and must end there; "/a" and "a[" fail.
  size_t i = 0, n = name.size();
  if (n == 0 || name[0] == u'/') return false;
  for (;;) {
    size_t len = SearchNameRun(name, i);
    if (len == 0) return false;
    i += len;
    if (i < n && name[i] == u'[') {
      ++i;
      if (i < n && name[i] >= u'0' && name[i] <= u'9') {
        while (i < n && name[i] >= u'0' && name[i] <= u'9') ++i;
      } else if (i < n && name[i] == u'@') {
        ++i;
        len = SearchNameRun(name, i);
        if (len == 0) return false;
        i += len;
        if (i < n && name[i] == u'=') {
          ++i;
          if (i < n && (name[i] == u'"' || name[i] == u'\'')) {
            char16_t quote = name[i++];
            while (i < n && name[i] != quote) ++i;
            if (i == n) return false;
            ++i;
          } else {
            while (i < n && name[i] != u']') ++i;
          }
        }
      } else {
        len = SearchNameRun(name, i);
        if (len == 0) return false;
        i += len;
      }
      if (i == n || name[i] != u']') return false;
      ++i;
    }
    if (i == n) return true;
    if (name[i] != u'/') return false;
    ++i;
    if (i < n && name[i] == u'@') {
      ++i;
      len = SearchNameRun(name, i);
      return len > 0 && i + len == n;
    }
  }
}

std::u16string_view ViewOf(const char16_t* text) {
  return text ? std::u16string_view(text) : std::u16string_view();
}

}  // namespace

// Loading a null text leaves an empty document whose record 0 is zeroed, so navigation finds
// nothing.
CXmlDocument::CXmlDocument() { LoadFromText(static_cast<const char16_t*>(nullptr)); }

CXmlDocument::~CXmlDocument() = default;

void CXmlDocument::ResetPositions() {
  parentRef_ = currentRef_ = childRef_ = 0;
  currentIsElement_ = 0;
}

bool CXmlDocument::LoadFromText(const char16_t* text) {
  if (!text) {
    docText_.clear();
    records_.Free();
    diagText_.clear();
    return Parse();
  }
  return LoadFromText(std::u16string_view(text));
}

bool CXmlDocument::LoadFromText(std::u16string_view text) {
  // The scanners stop at U+0000, so the document ends there too.
  size_t end = text.find(u'\0');
  if (end != std::u16string_view::npos) text = text.substr(0, end);
  if (text.size() > kMaxTextLength) text = {};
  docText_.assign(text);
  diagText_.clear();
  return Parse();
}

bool CXmlDocument::LoadFromFile(std::u16string_view path) {
  // diagText_ is not cleared here, so entries written while the file was read stay ahead of the
  // parser's. On failure the empty text is still parsed, so the records match the text.
  if (!ReadDocumentFile(path, modeFlags_, diagText_, docText_) ||
      docText_.size() > kMaxTextLength) {
    docText_.clear();
    Parse();
    return false;
  }
  return Parse();
}

bool CXmlDocument::Parse() {
  ResetPositions();
  recordsUsed_ = 1;
  const int64_t textLength = static_cast<int64_t>(docText_.size());
  // One record per 64 units plus 8 is reserved, with room for record 0 alone as a fallback; record
  // 0 is then zeroed to serve as the document node.
  if (!records_.Reserve(textLength / 64 + 8) && !records_.Reserve(1)) return false;
  std::memset(&records_.At(0), 0, sizeof(ElementRecord));
  if (docText_.empty()) return false;

  struct OpenElement {
    ElementRef ref;
    int32_t nameStart;
    int32_t nameLength;
  };
  std::vector<OpenElement> open;
  open.reserve(7);
  ElementRef innermost = 0;
  std::u16string errorText;
  size_t errorTextPassed = 0;  // how much of errorText already reached diagText

  // With nothing open, innermost is 0, so the error-inside flag lands on the document record.
  auto markError = [&] {
    records_.At(0).Set(ElementRecord::kIllFormedFlag);
    records_.At(innermost).Set(ElementRecord::kErrorInsideFlag);
  };
  auto nameOf = [&](const OpenElement& e) {
    return std::u16string_view(docText_.data() + e.nameStart, static_cast<size_t>(e.nameLength));
  };
  // Closes the innermost open element without an end tag: its children become its following
  // siblings, so nothing after an unclosed tag is lost.
  auto closeUnended = [&](int32_t offset2) {
    // e.g. parent P with children A and X, where X holds c1 and c2: afterwards P's children read
    // A, X, c1, c2. X is P's last child because everything after its start tag was placed inside
    // it.
    OpenElement e = open.back();
    records_.At(0).Set(ElementRecord::kIllFormedFlag);
    ElementRecord& rec = records_.At(e.ref);
    rec.SetTagLengths(static_cast<uint32_t>(rec.startTagLength()), 0);
    rec.Set(ElementRecord::kUnendedFlag);
    rec.length = rec.startTagLength();
    ElementRef parent = rec.parent;
    if (rec.Has(ElementRecord::kErrorInsideFlag)) {
      rec.Clear(ElementRecord::kErrorInsideFlag);
      records_.At(parent).Set(ElementRecord::kErrorInsideFlag);
    }
    if (rec.firstChild) {
      ElementRef first = rec.firstChild;
      ElementRef last = records_.At(first).prevSibling;
      for (ElementRef c = first; c; c = records_.At(c).nextSibling) records_.At(c).parent = parent;
      records_.At(first).Clear(ElementRecord::kFirstChildFlag);
      records_.At(first).prevSibling = e.ref;
      rec.nextSibling = first;
      rec.firstChild = 0;
      // The element was its parent's last child; now the last of its former children is.
      records_.At(records_.At(parent).firstChild).prevSibling = last;
    }
    // offset2 is the text length when the text ended, or one past the start of the end tag that
    // forced the close.
    AddDiagnostic(diagText_, u"unended_start_tag", nameOf(e), 0, rec.start, offset2);
    open.pop_back();
    innermost = open.empty() ? 0 : open.back().ref;
  };

  ScanCursor cursor;
  cursor.text = docText_.c_str();
  ScannedNode node;
  node.errorText = &errorText;
  bool outOfRoom = false;
  for (;;) {
    NodeKind kind = NextNode(cursor, node);
    // Once the record store cannot grow, indexing stops at the next node, and everything still
    // open is closed as unended at the text's end.
    if (kind == kNodeEndOfText || outOfRoom) {
      while (!open.empty()) closeUnended(static_cast<int32_t>(textLength));
      break;
    }
    if (kind == kNodeStartTag) {
      if (static_cast<uint32_t>(node.length) > ElementRecord::kMaxStartTagLength) {
        // Too long for the record: the tag is left out of the index as a syntax error.
        markError();
        AddDiagnostic(diagText_, u"tag_too_long", u"start_tag", kDiagType, node.start);
        continue;
      }
      if (recordsUsed_ >= records_.capacity() &&
          !records_.Reserve(static_cast<int64_t>(recordsUsed_) + recordsUsed_ / 2)) {
        outOfRoom = true;
        markError();
        continue;
      }
      ElementRef ref = CElementStore::RefOf(recordsUsed_++);
      ElementRecord& rec = records_.At(ref);
      rec.start = node.start;
      rec.length = node.length;
      rec.SetTagLengths(static_cast<uint32_t>(node.length), 0);
      size_t depth = open.size();
      rec.levelFlags = depth > ElementRecord::kLevelMask ? ElementRecord::kLevelMask
                                                          : static_cast<uint32_t>(depth);
      rec.parent = innermost;
      rec.firstChild = rec.nextSibling = 0;
      ElementRecord& parent = records_.At(innermost);
      // A new child goes at the tail; the first child's prevSibling names the last child, so no
      // walk is needed.
      if (parent.firstChild == 0) {
        parent.firstChild = ref;
        rec.prevSibling = ref;
        rec.Set(ElementRecord::kFirstChildFlag);
      } else {
        ElementRecord& first = records_.At(parent.firstChild);
        ElementRef last = first.prevSibling;
        records_.At(last).nextSibling = ref;
        rec.prevSibling = last;
        first.prevSibling = ref;
      }
      // An empty-element tag is complete at once and is never opened, so it gets no children.
      if (!node.isEmptyTag()) {
        open.push_back({ref, cursor.tokenStart, cursor.tokenLength()});
        innermost = ref;
      }
    } else if (kind == kNodeEndTag) {
      if (static_cast<uint32_t>(node.length) > ElementRecord::kMaxEndTagLength) {
        // Too long for the record: ignored as a syntax error, so the element it would close
        // ends up unended.
        markError();
        AddDiagnostic(diagText_, u"tag_too_long", u"end_tag", kDiagType, node.start);
        continue;
      }
      size_t match = open.size();
      // The stack is searched from the innermost element outward: in "<a><b></a>" the end tag
      // matches a, b is closed as unended, and a ends at the end tag.
      for (size_t i = open.size(); i-- > 0;) {
        if (NameMatches(cursor, nameOf(open[i]))) {
          match = i;
          break;
        }
      }
      if (match == open.size()) {
        markError();
        AddDiagnostic(diagText_, u"lone_end_tag", cursor.token(), 0, node.start);
        continue;
      }
      ElementRecord& m = records_.At(open[match].ref);
      m.length = node.start + node.length - m.start;
      m.SetTagLengths(static_cast<uint32_t>(m.startTagLength()), static_cast<uint32_t>(node.length));
      while (open.size() > match + 1) closeUnended(node.start + 1);
      open.pop_back();
      innermost = open.empty() ? 0 : open.back().ref;
    } else if (kind == kNodeError) {
      markError();
      // errorText grows across nodes; only the part after errorTextPassed is new.
      diagText_.append(errorText, errorTextPassed, std::u16string::npos);
      errorTextPassed = errorText.size();
    }
  }

  ElementRecord& doc = records_.At(0);
  doc.length = static_cast<int32_t>(textLength);
  // Record 1 is always top-level, since the first recorded start tag arrives while nothing is
  // open.
  doc.firstChild = recordsUsed_ > 1 ? CElementStore::RefOf(1) : 0;
  if (doc.firstChild == 0)
    AddDiagnostic(diagText_, u"no_root_element", std::nullopt, 0);
  else if (records_.At(doc.firstChild).nextSibling)
    AddDiagnostic(diagText_, u"root_has_sibling", std::nullopt, 0);
  ResetPositions();
  const ElementRecord& d = records_.At(0);
  // True only when there were no errors and there is exactly one top-level element.
  return !d.Has(ElementRecord::kIllFormedFlag) && d.firstChild != 0 &&
         records_.At(d.firstChild).nextSibling == 0;
}

bool CXmlDocument::FindNextElement(const char16_t* name) {
  return FindNextElementIn(ViewOf(name), name != nullptr);
}

bool CXmlDocument::FindNextElementIn(std::u16string_view name, bool /*present*/) {
  // Without a current element the search starts at the parent's first child, otherwise at the next
  // sibling, so repeated calls walk the matches in order; an empty name matches any element.
  ElementRef candidate =
      currentRef_ ? records_.At(currentRef_).nextSibling : records_.At(parentRef_).firstChild;
  if (!name.empty() && !IsValidSearchName(name)) return false;
  ScanCursor cursor;
  cursor.text = docText_.c_str();
  for (; candidate; candidate = records_.At(candidate).nextSibling) {
    if (!name.empty()) {
      cursor.next = records_.At(candidate).start + 1;
      if (!ScanTagName(cursor) || !NameMatches(cursor, name)) continue;
    }
    currentRef_ = candidate;
    parentRef_ = records_.At(candidate).parent;
    childRef_ = 0;
    currentIsElement_ = 1;
    return true;
  }
  return false;
}

bool CXmlDocument::EnterElement() {
  if (currentRef_ == 0) return false;
  parentRef_ = currentRef_;
  // childRef_ is the child last left through LeaveElement, or 0; with 0 nothing is current, so the
  // next FindNextElement starts at the first child.
  currentRef_ = childRef_;
  childRef_ = 0;
  currentIsElement_ = currentRef_ != 0 ? 1 : 0;
  return true;
}

bool CXmlDocument::LeaveElement() {
  if (parentRef_ == 0) return false;
  // Remembering the child lets EnterElement return to it, so FindNextElement continues after it.
  childRef_ = currentRef_;
  currentRef_ = parentRef_;
  parentRef_ = records_.At(currentRef_).parent;
  currentIsElement_ = 1;
  return true;
}

std::u16string CXmlDocument::GetElementName() const {
  if (currentRef_ == 0) return {};
  ScanCursor cursor;
  cursor.text = docText_.c_str();
  cursor.next = records_.At(currentRef_).start + 1;
  if (!ScanTagName(cursor)) return {};
  return std::u16string(cursor.token());
}

std::u16string CXmlDocument::GetAttribute(const char16_t* name) const {
  if (!name) return {};
  return AttributeOf(name, true);
}

std::u16string CXmlDocument::AttributeOf(std::u16string_view name, bool /*present*/) const {
  if (currentRef_ == 0) return {};
  ScanCursor cursor;
  cursor.text = docText_.c_str();
  cursor.next = records_.At(currentRef_).start + 1;
  if (!FindAttributeToken(cursor, name)) return {};
  if (cursor.tokenLength() <= 0) return {};
  return DecodeText(cursor.token());
}

std::u16string CXmlDocument::GetElementText() const {
  if (currentRef_ == 0) return {};
  const ElementRecord& rec = records_.At(currentRef_);
  // An element that is only a start tag, or one that has child elements, yields empty text.
  if (rec.startTagLength() == rec.length || rec.firstChild) return {};
  const int32_t contentStart = rec.start + rec.startTagLength();
  const int32_t contentLength = rec.length - rec.startTagLength() - rec.endTagLength();
  if (contentLength <= 0) return {};
  std::u16string_view content(docText_.data() + contentStart, static_cast<size_t>(contentLength));
  if (content.find(u'<') == std::u16string_view::npos) return DecodeText(content);

  // Mixed content: text runs and CDATA sections, without comments and instructions.
  std::u16string result;
  const int32_t contentEnd = contentStart + contentLength;
  ScanCursor cursor;
  cursor.text = docText_.c_str();
  cursor.next = contentStart;
  ScannedNode node;
  while (cursor.next < contentEnd) {
    NodeKind kind = NextNode(cursor, node);
    if (kind == kNodeEndOfText) break;
    int32_t length = node.length;
    // A node that reaches past the element's content is cut off at its end.
    if (node.start + length > contentEnd) length = contentEnd - node.start;
    if (kind == kNodeText) {
      result += DecodeText(std::u16string_view(docText_.data() + node.start, static_cast<size_t>(length)));
    } else if (kind == kNodeCData && length >= 12) {
      result.append(docText_, static_cast<size_t>(node.start + 9), static_cast<size_t>(length - 12));
    }
  }
  return result;
}

void CXmlDocument::ShiftRecords(int32_t offset, ElementRef element, int32_t delta) {
  // Record 0 is skipped; every other record that starts after offset moves by delta.
  for (int32_t i = 1; i < recordsUsed_; ++i) {
    ElementRecord& rec = records_.At(CElementStore::RefOf(i));
    if (rec.start > offset) rec.start += delta;
  }
  // The element and each ancestor grow, and then record 0, whose length is that of the whole text.
  for (ElementRef e = element; e; e = records_.At(e).parent) records_.At(e).length += delta;
  records_.At(0).length += delta;
}
