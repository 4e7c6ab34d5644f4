/*
 * Owns at most one heap block. Allocate makes the first block, ReAllocate grows or reuses it, and
 * Free releases it; a null data_ means no block is held.
 */
#include "support/memory_buffer.h"

#include <cstring>
#include <new>

#include "support/log_file.h"

bool CMemoryBuffer::Allocate(uint32_t size) {
  if (data_ != nullptr) return false;
  // A zero size still gets a one-byte block, so a held buffer never has a null data_.
  uint8_t* block = new (std::nothrow) uint8_t[size == 0 ? 1 : size];
  if (block == nullptr) {
    theLog.WriteLine(2, u"Exception catched in CMemoryBuffer::Allocate");
    Free();
    return false;
  }
  std::memset(block, 0, size);
  data_ = block;
  capacity_ = size_ = size;
  return true;
}

bool CMemoryBuffer::ReAllocate(uint32_t size, bool keep) {
  if (data_ == nullptr) return false;
  if (capacity_ < size) {
    uint8_t* block = new (std::nothrow) uint8_t[size];
    if (block == nullptr) {
      theLog.WriteLine(2, u"Exception catched in CMemoryBuffer::ReAllocate");
      return false;
    }
    std::memset(block, 0, size);
    if (keep) std::memcpy(block, data_, size_);
    delete[] data_;
    data_ = block;
  } else if (!keep) {
    std::memset(data_, 0, capacity_);
  }
  // After shrinking, capacity_ records the smaller size, so growing back allocates a new block.
  capacity_ = size_ = size;
  return true;
}

void CMemoryBuffer::Free() {
  delete[] data_;
  data_ = nullptr;
  capacity_ = size_ = 0;
}
