// CMemoryBuffer: a growable, zero-filled block of bytes that knows its size.
//
// It starts empty, is never copied, and frees its block when destroyed. Allocation failures
// are logged and reported by the result; nothing throws out of it.
#pragma once

#include <cstdint>

class CMemoryBuffer {
 public:
  CMemoryBuffer() = default;
  ~CMemoryBuffer() { Free(); }
  CMemoryBuffer(const CMemoryBuffer&) = delete;
  CMemoryBuffer& operator=(const CMemoryBuffer&) = delete;

  // Fails when a block is already held (nothing changes then).
  bool Allocate(uint32_t size);
  // Fails when no block is held. Growing gives a new zeroed block (with the old bytes copied
  // when keep is set); shrinking keeps the block, zeroed unless keep is set.
  bool ReAllocate(uint32_t size, bool keep);
  void Free();

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  uint32_t capacity() const { return capacity_; }
  uint32_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t size_ = 0;
};
