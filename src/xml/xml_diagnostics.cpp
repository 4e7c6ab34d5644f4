/*
 * Builds diagnostic entries by loading the recorder text into a temporary CXmlDocument,
 * positioning or appending an element there, setting its attributes, and copying the text back.
 * AppendElement and SetAttribute edit docText_ in place and keep the element records consistent
 * through ShiftRecords and the sibling links, so the document can still be navigated after each
 * edit. Both work on the document's current position, and AppendElement moves that position to the
 * new element.
 */
#include "xml/xml_diagnostics.h"

#include "support/format.h"
#include "xml/markup_text.h"
#include "xml/xml_document.h"
#include "xml/xml_scanner.h"

void AddDiagnostic(std::u16string& target, std::u16string_view entry,
                   std::optional<std::u16string_view> value, uint32_t flags, int64_t number,
                   int64_t number2) {
  if (target.size() >= kDiagTextCap) return;
  CXmlDocument doc;
  // A fresh load leaves no current element, so an update finds the first top-level entry of that
  // name and an append goes to the end of the text.
  doc.LoadFromText(std::u16string_view(target));
  if (flags & kDiagUpdate) {
    if (!doc.FindNextElement(entry)) return;
  } else {
    AppendElement(doc, entry);
  }
  const ElementRef current = doc.currentRef();
  if (value) {
    // When several value bits are set, type wins over encoding and encoding over msg; with none of
    // them the value is written as tagname.
    const char16_t* name = (flags & kDiagType)       ? u"type"
                           : (flags & kDiagEncoding) ? u"encoding"
                           : (flags & kDiagMessage)  ? u"msg"
                                                     : u"tagname";
    SetAttribute(doc, current, name, *value);
  }
  const char16_t* numberName = (flags & kDiagNumberN) ? u"n"
                               : (flags & kDiagCount) ? u"count"
                               : (flags & kDiagLength) ? u"length"
                               : number != -1          ? u"offset"
                                                       : nullptr;
  if (numberName) SetAttribute(doc, current, numberName, Format(u"%d", number));
  if (number2 != -1) SetAttribute(doc, current, u"offset2", Format(u"%d", number2));
  target = doc.docText();
}

bool AppendElement(CXmlDocument& doc, std::u16string_view tagName) {
  const ElementRef parentRef = doc.parentRef_;
  const ElementRef currentRef = doc.currentRef_;
  int32_t at;
  if (currentRef) {
    const ElementRecord& cur = doc.records_.At(currentRef);
    // e.g. a current element at 10 with length 6 puts the tag at 16; with none, a parent "<p></p>"
    // at 0 puts it at 0 + 7 - 4 = 3, before its end tag.
    at = cur.start + cur.length;
  } else {
    const ElementRecord& parent = doc.records_.At(parentRef);
    at = parentRef ? parent.start + parent.length - parent.endTagLength()
                   : static_cast<int32_t>(doc.docText_.size());
  }
  if (doc.recordsUsed_ >= doc.records_.capacity() &&
      !doc.records_.Reserve(static_cast<int64_t>(doc.recordsUsed_) + doc.recordsUsed_ / 2 + 1))
    return false;

  std::u16string tag = u"<";
  tag.append(tagName);
  tag += u"/>";
  const int32_t delta = static_cast<int32_t>(tag.size());
  doc.docText_.insert(static_cast<size_t>(at), tag);
  // Records from the insertion point on move; the new element's ancestors grow.
  doc.ShiftRecords(at - 1, parentRef, delta);

  const ElementRef ref = CElementStore::RefOf(doc.recordsUsed_++);
  ElementRecord& rec = doc.records_.At(ref);
  rec.start = at;
  rec.length = delta;
  rec.SetTagLengths(static_cast<uint32_t>(delta), 0);
  rec.levelFlags = parentRef ? static_cast<uint32_t>(doc.records_.At(parentRef).level() + 1) : 0;
  rec.parent = parentRef;
  rec.firstChild = 0;
  ElementRecord& parent = doc.records_.At(parentRef);
  // The first child's prevSibling names the last child, while the last child's nextSibling is 0;
  // inserting after the last child therefore updates the first child's prevSibling.
  if (currentRef) {
    ElementRecord& cur = doc.records_.At(currentRef);
    rec.prevSibling = currentRef;
    rec.nextSibling = cur.nextSibling;
    if (cur.nextSibling)
      doc.records_.At(cur.nextSibling).prevSibling = ref;
    else
      doc.records_.At(parent.firstChild).prevSibling = ref;
    cur.nextSibling = ref;
  } else if (parent.firstChild == 0) {
    parent.firstChild = ref;
    rec.prevSibling = ref;
    rec.nextSibling = 0;
    rec.Set(ElementRecord::kFirstChildFlag);
  } else {
    ElementRecord& first = doc.records_.At(parent.firstChild);
    const ElementRef last = first.prevSibling;
    doc.records_.At(last).nextSibling = ref;
    rec.prevSibling = last;
    rec.nextSibling = 0;
    first.prevSibling = ref;
  }
  doc.currentRef_ = ref;
  doc.childRef_ = 0;
  doc.currentIsElement_ = 1;
  return true;
}

bool SetAttribute(CXmlDocument& doc, ElementRef element, std::u16string_view name,
                  std::u16string_view value) {
  if (element == 0 || doc.currentIsElement_ != 1) return false;
  const std::u16string escaped = EscapeMarkup(value, true);
  ElementRecord& rec = doc.records_.At(element);
  ScanCursor cursor;
  cursor.text = doc.docText_.c_str();
  cursor.next = rec.start + 1;
  size_t from, count;
  std::u16string replacement;
  if (FindAttributeToken(cursor, name)) {
    if (cursor.flags & ScanCursor::kBareName) {
      // A bare attribute keeps its name and gains a value.
      from = static_cast<size_t>(cursor.tokenEnd + 1);
      count = 0;
      replacement = u"=\"" + escaped + u"\"";
    } else {
      from = static_cast<size_t>(cursor.tokenStart);
      count = static_cast<size_t>(cursor.tokenLength());
      if (cursor.flags & ScanCursor::kQuotedValue) {
        // The quotes go too; a value cut off by the end of the text has no closing one.
        char16_t quote = doc.docText_[from - 1];
        --from;
        ++count;
        if (from + count < doc.docText_.size() && doc.docText_[from + count] == quote) ++count;
      }
      replacement = u"\"" + escaped + u"\"";
    }
  } else {
    from = static_cast<size_t>(cursor.next);
    count = 0;
    replacement = u" ";
    replacement.append(name);
    replacement += u"=\"" + escaped + u"\"";
  }
  const int64_t delta = static_cast<int64_t>(replacement.size()) - static_cast<int64_t>(count);
  const int64_t newTagLength = rec.startTagLength() + delta;
  // When the grown start tag no longer fits the record, the text is left unchanged and false is
  // returned.
  if (newTagLength <= 0 || newTagLength > ElementRecord::kMaxStartTagLength) return false;
  doc.docText_.replace(from, count, replacement);
  rec.SetTagLengths(static_cast<uint32_t>(newTagLength), static_cast<uint32_t>(rec.endTagLength()));
  // Records starting after the element's start, its descendants and everything later, move by
  // delta; the element and its ancestors grow.
  doc.ShiftRecords(rec.start, element, static_cast<int32_t>(delta));
  return true;
}
