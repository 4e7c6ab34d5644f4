// The element index of a document: fixed-size records in a segmented store.
//
// An ElementRef is the segment number shifted left by 16 bits, OR the slot in that segment.
// Slot 0 of segment 0 is the document record, so 0 also means "no element" in every link.
//
// Segments hold at most 65,536 records. Only the last segment is ever reallocated, so a
// record in an earlier segment never moves and growth copies at most one segment.
#pragma once

#include <cstddef>
#include <cstdint>

using ElementRef = int32_t;

struct ElementRecord {
  static constexpr uint32_t kStartTagLengthMask = 0x3FFFFF;  // low 22 bits of tagLengths
  static constexpr uint32_t kMaxStartTagLength = kStartTagLengthMask;
  static constexpr uint32_t kMaxEndTagLength = 0x3FF;  // high 10 bits of tagLengths
  static constexpr uint32_t kLevelMask = 0xFFFF;
  static constexpr uint32_t kFirstChildFlag = 0x80000;
  static constexpr uint32_t kUnendedFlag = 0x100000;
  static constexpr uint32_t kErrorInsideFlag = 0x200000;
  static constexpr uint32_t kIllFormedFlag = 0x800000;  // document record only

  int32_t start;          // offset of the '<' of the start tag
  int32_t length;         // start tag to the end of the end tag (or the start tag alone)
  uint32_t tagLengths;    // start-tag length | end-tag length << 22
  uint32_t levelFlags;    // level | flags
  ElementRef parent;
  ElementRef firstChild;
  ElementRef nextSibling;
  ElementRef prevSibling;  // for a first child: the parent's last child

  int32_t startTagLength() const { return static_cast<int32_t>(tagLengths & kStartTagLengthMask); }
  int32_t endTagLength() const { return static_cast<int32_t>(tagLengths >> 22); }
  void SetTagLengths(uint32_t startTag, uint32_t endTag) {
    tagLengths = (startTag & kStartTagLengthMask) | (endTag & kMaxEndTagLength) << 22;
  }
  int32_t level() const { return static_cast<int32_t>(levelFlags & kLevelMask); }
  bool Has(uint32_t flag) const { return (levelFlags & flag) != 0; }
  void Set(uint32_t flag) { levelFlags |= flag; }
  void Clear(uint32_t flag) { levelFlags &= ~flag; }
};
static_assert(sizeof(ElementRecord) == 32, "the index is eight 32-bit words per element");

class CElementStore {
 public:
  static constexpr int32_t kSegmentSize = 65536;

  CElementStore() = default;
  ~CElementStore() { Free(); }
  CElementStore(const CElementStore&) = delete;
  CElementStore& operator=(const CElementStore&) = delete;

  // Makes room for at least `count` records in total, adding at most one segment. A request
  // beyond the next segment is cut down to that segment's end. False when memory runs out or
  // the reference space is exhausted; the store is unchanged then.
  bool Reserve(int64_t count);
  int64_t capacity() const { return capacity_; }
  void Free();

  ElementRecord& At(ElementRef ref) { return segments_[ref >> 16][ref & 0xFFFF]; }
  const ElementRecord& At(ElementRef ref) const { return segments_[ref >> 16][ref & 0xFFFF]; }

  static ElementRef RefOf(int64_t index) {
    return static_cast<ElementRef>((index / kSegmentSize) << 16 | (index % kSegmentSize));
  }
  static int64_t IndexOf(ElementRef ref) {
    return static_cast<int64_t>(ref >> 16) * kSegmentSize + (ref & 0xFFFF);
  }

 private:
  ElementRecord** segments_ = nullptr;
  int32_t segmentCount_ = 0;     // segments allocated
  int32_t pointerCapacity_ = 0;  // entries of segments_
  int32_t lastSegmentSize_ = 0;  // records in the last segment
  int64_t capacity_ = 0;
};
