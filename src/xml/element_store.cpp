#include "xml/element_store.h"

#include <cstdlib>
#include <cstring>

void CElementStore::Free() {
  for (int32_t i = 0; i < segmentCount_; ++i) std::free(segments_[i]);
  std::free(segments_);
  segments_ = nullptr;
  segmentCount_ = pointerCapacity_ = lastSegmentSize_ = 0;
  capacity_ = 0;
}

bool CElementStore::Reserve(int64_t count) {
  if (count <= capacity_) return true;
  // Growth never adds more than one segment at a time.
  int64_t lastEnd = static_cast<int64_t>(segmentCount_) * kSegmentSize;
  if (count > lastEnd + kSegmentSize) count = lastEnd + kSegmentSize;
  // ElementRef is signed 32-bit: segment numbers stay below 32768.
  if (count > static_cast<int64_t>(32767) * kSegmentSize) return false;

  if (segmentCount_ > 0 && count <= lastEnd) {
    // Stays inside the last segment.
    int32_t newSize = static_cast<int32_t>(count - (lastEnd - kSegmentSize));
    void* grown = std::realloc(segments_[segmentCount_ - 1], sizeof(ElementRecord) * newSize);
    if (!grown) return false;
    segments_[segmentCount_ - 1] = static_cast<ElementRecord*>(grown);
    lastSegmentSize_ = newSize;
    capacity_ = count;
    return true;
  }

  // Crossing into a new segment: the old last one is completed first, so it never moves again.
  if (segmentCount_ > 0 && lastSegmentSize_ < kSegmentSize) {
    void* full = std::realloc(segments_[segmentCount_ - 1], sizeof(ElementRecord) * kSegmentSize);
    if (!full) return false;
    segments_[segmentCount_ - 1] = static_cast<ElementRecord*>(full);
    lastSegmentSize_ = kSegmentSize;
    capacity_ = lastEnd;
  }
  if (segmentCount_ == pointerCapacity_) {
    int32_t newPointers = 2 * segmentCount_ + 4;
    void* grown = std::realloc(segments_, sizeof(ElementRecord*) * newPointers);
    if (!grown) return false;
    segments_ = static_cast<ElementRecord**>(grown);
    pointerCapacity_ = newPointers;
  }
  int32_t newSize = static_cast<int32_t>(count - lastEnd);
  auto* segment = static_cast<ElementRecord*>(std::malloc(sizeof(ElementRecord) * newSize));
  if (!segment) return false;
  segments_[segmentCount_++] = segment;
  lastSegmentSize_ = newSize;
  capacity_ = count;
  return true;
}
