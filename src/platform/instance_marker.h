// A named marker of the user's session: at most one process holds a given name at a time.
//
// Create either takes the name (Created), finds that another process of the session already
// holds it (AlreadyExisted), or cannot tell (Failed, reason in LastError()). The marker is held
// until Close, destruction or the end of the process, however the process ends; processes
// started by the holder do not inherit it. Processes of other users or sessions have their
// own name space and never see it.
//
// Names are plain words (no path separators). One object per thread at a time.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

class InstanceMarker {
 public:
  enum class Result { Created, AlreadyExisted, Failed };

  InstanceMarker() = default;
  ~InstanceMarker() { Close(); }
  InstanceMarker(const InstanceMarker&) = delete;
  InstanceMarker& operator=(const InstanceMarker&) = delete;

  Result Create(std::u16string_view name);
  bool IsHeld() const { return handle_ != -1; }
  void Close();

 private:
  intptr_t handle_ = -1;  // a descriptor here, a HANDLE on Windows
};

}  // namespace platform
