// The common face of the four operation records of a configuration. Callers check the kind and
// then read the concrete record's fields directly; there is nothing else virtual.
#pragma once

#include <cstdint>

enum class UpdateType : int32_t {
  Process = 1,
  File = 2,
  Registry = 3,  // read and kept, never carried out
  ShortCut = 4,  // read and kept, never carried out
};

class IUpdateOperationConfig {
 public:
  virtual ~IUpdateOperationConfig() = default;
  virtual UpdateType GetUpdateType() const = 0;

 protected:
  IUpdateOperationConfig() = default;
  // Records are owned by their configuration and referred to by pointer; never copied.
  IUpdateOperationConfig(const IUpdateOperationConfig&) = delete;
  IUpdateOperationConfig& operator=(const IUpdateOperationConfig&) = delete;
};
