// A picture control: shows a still picture, or plays an animated GIF on a worker thread.
//
// The control draws into an off-screen canvas of the picture's size; painting only copies
// that canvas. GIF data of several frames is split by our own block parser into one-frame
// GIFs, each decoded once at load; everything else goes to the platform's picture decoder.
//
// Loading, ShowPicture, StopAnimation and ClearPicture belong to the user-interface thread (or
// to one thread when there is no window). The animation thread and the paint handler share
// the canvas under a lock, so a paint never sees a half-drawn frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "platform/ui.h"

class CAnimatedPicture {
 public:
  enum GifBlockType {
    kBlockUnknown = 0,
    kBlockApplicationExtension = 1,
    kBlockCommentExtension = 2,
    kBlockControlExtension = 3,
    kBlockPlainTextExtension = 4,
    kBlockImageDescriptor = 5,
    kBlockTrailer = 6,
  };

  static constexpr uint32_t kNoDelay = 0xFFFFFFFFu;

  // One frame of an animated GIF as the parser cut it out: a complete one-frame GIF.
  struct ExtractedFrame {
    std::vector<uint8_t> gif;
    uint32_t delay = kNoDelay;  // hundredths of a second
    int32_t disposal = 0;
    int32_t left = 0, top = 0, width = 0, height = 0;
    uint32_t imageOffset = 0;  // of the image descriptor in gif; 0 for a plain text frame
  };

  struct GifFrame {
    std::unique_ptr<platform::Picture> picture;
    int32_t width = 0, height = 0;
    int32_t left = 0, top = 0;
    uint32_t delay = kNoDelay;
    int32_t disposal = 0;
  };

  CAnimatedPicture();
  ~CAnimatedPicture();
  CAnimatedPicture(const CAnimatedPicture&) = delete;
  CAnimatedPicture& operator=(const CAnimatedPicture&) = delete;

  bool LoadFromResource(uint32_t id, std::u16string_view type);
  // The data is only read during the call; the caller keeps it.
  bool LoadFromMemory(const uint8_t* data, uint32_t size);
  // True when a still picture was drawn; false when nothing is loaded, drawing failed, or an
  // animation was started instead.
  bool ShowPicture();
  void StopAnimation();
  void ClearPicture();
  bool HasAnimation() const;

  // The dialog gives the control its window; it is resized to the picture at load.
  void Attach(platform::Window* window);
  // Copies the canvas to target at (0, 0), unchanged.
  void Paint(platform::Canvas& target);

  // For the parser's users and tests: the GIF parser over data (no decoding).
  // Sets up dataSize / parseOffset / colorTableSize for GIF data; false for anything else.
  bool BeginParse(const uint8_t* data, uint32_t size);
  GifBlockType BlockTypeAt(uint32_t position) const;
  int64_t BlockLengthAt(uint32_t position) const;
  bool SkipBlock();
  bool SkipFrame();
  bool ExtractFrame(ExtractedFrame& frame);
  void EndParse();

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  size_t FrameCount() const { return frames_.size(); }
  const GifFrame& Frame(size_t index) const { return frames_[index]; }
  uint32_t ParseOffset() const { return parseOffset_; }
  // A copy of the canvas as shown (null when nothing is loaded), taken under the canvas lock.
  std::unique_ptr<platform::Canvas> Snapshot() const;

 private:
  bool CreateCanvas();
  void AnimationLoop();
  void DisposeFrame(const GifFrame& frame);
  void Invalidate();
  int64_t SubBlocksAt(uint32_t position) const;

  int32_t width_ = 0, height_ = 0;
  platform::Color backgroundColor_ = 0xFFFFFF;
  uint32_t currentFrame_ = 0;
  uint32_t dataSize_ = 0;
  uint32_t parseOffset_ = 0;
  int32_t colorTableSize_ = 0;
  bool isGif_ = false;
  std::atomic<bool> stopRequested_{false};
  bool canvasReady_ = false;

  mutable platform::Mutex canvasLock_;
  std::unique_ptr<platform::Canvas> canvas_;
  std::unique_ptr<platform::Canvas> savedArea_;
  std::thread thread_;
  std::shared_ptr<platform::Event> threadDone_;
  platform::Event stopEvent_;
  std::unique_ptr<platform::Picture> picture_;
  const uint8_t* data_ = nullptr;
  std::vector<GifFrame> frames_;
  platform::Window* window_ = nullptr;
};
