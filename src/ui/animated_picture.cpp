/*
 * Loads a picture and shows it on an off-screen canvas that the window's paint handler copies out.
 * Non-GIF data and single-frame GIFs go whole to the platform decoder. For a GIF of several
 * frames, a block parser walks data_ by moving parseOffset_: BeginParse, then SkipFrame to count
 * the frames, then ExtractFrame to cut each into a one-frame GIF, then EndParse. Each cut frame is
 * decoded once into frames_. ShowPicture either draws the still picture or starts a thread that
 * draws, waits and disposes frames under canvasLock_ until StopAnimation sets stopRequested_ and
 * stopEvent_.
 */
#include "ui/animated_picture.h"

#include <algorithm>
#include <cstring>

#include "platform/resources.h"
#include "support/mutex_lock.h"

namespace {

// A thread that has not ended by then is waited for anyway (see StopAnimation).
constexpr uint32_t kStopWaitMs = 5000;
// Frames with tiny delays (or none) show this long, as browsers do.
constexpr uint32_t kShortFrameMs = 100;

// Reads a little-endian 16-bit value: the bytes 0x34, 0x12 give 0x1234.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

CAnimatedPicture::CAnimatedPicture() = default;

CAnimatedPicture::~CAnimatedPicture() { ClearPicture(); }

// A window attached after a successful load is sized here, since CreateCanvas can only resize a
// window that was already attached.
void CAnimatedPicture::Attach(platform::Window* window) {
  window_ = window;
  if (!window_) return;
  window_->SetPaintHandler([this](platform::Canvas& canvas) { Paint(canvas); });
  if (canvasReady_) window_->SetSize(width_, height_);
}

bool CAnimatedPicture::LoadFromResource(uint32_t id, std::u16string_view type) {
  std::span<const uint8_t> resource = platform::FindResource(id, type);
  if (resource.empty()) return false;
  // The resource is read-only memory that lives with the process: parse a private copy, as
  // the picture data is never parsed in place where it lives.
  std::vector<uint8_t> copy(resource.begin(), resource.end());
  // Every GIF path of LoadFromMemory ends in EndParse, so data_ never points into copy once it is
  // destroyed on return.
  return LoadFromMemory(copy.data(), static_cast<uint32_t>(copy.size()));
}

bool CAnimatedPicture::BeginParse(const uint8_t* data, uint32_t size) {
  data_ = data;
  dataSize_ = size;
  parseOffset_ = 0;
  colorTableSize_ = 0;
  // The logical screen descriptor must be there before anything of it is read.
  if (!data || size < 13) return false;
  if (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0) return false;
  uint8_t packed = data[10];
  // Bit 0x80 of the packed byte flags a global colour table of 2^(n+1) three-byte entries, n being
  // the low three bits: 0xF7 gives 3 * 256 = 768 bytes and a first block at 781.
  colorTableSize_ = (packed & 0x80) ? 3 * (1 << ((packed & 7) + 1)) : 0;
  parseOffset_ = 13 + colorTableSize_;
  return true;
}

void CAnimatedPicture::EndParse() {
  data_ = nullptr;
  dataSize_ = 0;
}

// Classifies a block by its first byte, and an 0x21 extension by the label after it; a position at
// or past the end, or an unlisted label, gives kBlockUnknown, which every caller treats as a parse
// failure.
CAnimatedPicture::GifBlockType CAnimatedPicture::BlockTypeAt(uint32_t position) const {
  if (!data_ || position >= dataSize_) return kBlockUnknown;
  uint8_t b = data_[position];
  if (b == 0x2C) return kBlockImageDescriptor;
  if (b == 0x3B) return kBlockTrailer;
  if (b != 0x21 || position + 1 >= dataSize_) return kBlockUnknown;
  switch (data_[position + 1]) {
    case 0xFF:
      return kBlockApplicationExtension;
    case 0xFE:
      return kBlockCommentExtension;
    case 0xF9:
      return kBlockControlExtension;
    case 0x01:
      return kBlockPlainTextExtension;
    default:
      return kBlockUnknown;
  }
}

// Walks size-prefixed sub-blocks to the zero-size terminator and returns their byte count,
// terminator included: sizes 3 then 0 give 4 + 1 = 5. It returns -1 when a size byte would lie at
// or past the end; only size bytes are bounds-checked, and the 64-bit p cannot wrap.
int64_t CAnimatedPicture::SubBlocksAt(uint32_t position) const {
  int64_t total = 0;
  uint64_t p = position;
  for (;;) {
    if (p >= dataSize_) return -1;
    uint8_t size = data_[p];
    total += size + 1;
    p += size + 1;
    if (size == 0) return total;
  }
}

int64_t CAnimatedPicture::BlockLengthAt(uint32_t position) const {
  auto withSubBlocks = [this, position](uint32_t head) -> int64_t {
    int64_t chain = SubBlocksAt(position + head);
    return chain < 0 ? -1 : head + chain;
  };
  int64_t length = -1;
  switch (BlockTypeAt(position)) {
    case kBlockApplicationExtension:
      length = withSubBlocks(14);
      break;
    case kBlockCommentExtension:
      length = withSubBlocks(2);
      break;
    case kBlockControlExtension:
      // Fixed size: introducer, label, size byte, four data bytes and a terminator.
      length = 8;
      break;
    case kBlockPlainTextExtension:
      length = withSubBlocks(15);
      break;
    case kBlockImageDescriptor: {
      if (static_cast<uint64_t>(position) + 9 >= dataSize_) return -1;
      uint8_t packed = data_[position + 9];
      uint32_t local = (packed & 0x80) ? 3 * (1u << ((packed & 7) + 1)) : 0;
      // The 10-byte descriptor, the local colour table and one code-size byte come before the
      // image data sub-blocks.
      length = withSubBlocks(11 + local);
      break;
    }
    case kBlockTrailer:
      length = 1;
      break;
    case kBlockUnknown:
      return -1;
  }
  return length > 0 ? length : -1;
}

// The end check here also covers fixed-length blocks, whose lengths BlockLengthAt never checks
// against the data.
bool CAnimatedPicture::SkipBlock() {
  int64_t length = BlockLengthAt(parseOffset_);
  if (length <= 0 || parseOffset_ + length > dataSize_) return false;
  parseOffset_ += static_cast<uint32_t>(length);
  return true;
}

// A frame is an optional control extension, any extensions after it, and the image or plain text
// block that ends it; application and comment blocks before it are passed over. It returns false
// at the trailer or on any malformed block, which ends LoadFromMemory's counting loop.
bool CAnimatedPicture::SkipFrame() {
  for (;;) {
    GifBlockType type = BlockTypeAt(parseOffset_);
    if (type == kBlockControlExtension || type == kBlockImageDescriptor ||
        type == kBlockPlainTextExtension || type == kBlockTrailer) {
      break;
    }
    if (type == kBlockUnknown || !SkipBlock()) return false;
  }
  GifBlockType type = BlockTypeAt(parseOffset_);
  if (type == kBlockTrailer) return false;
  if (type == kBlockControlExtension) {
    if (!SkipBlock()) return false;
    for (;;) {
      type = BlockTypeAt(parseOffset_);
      if (type == kBlockImageDescriptor || type == kBlockPlainTextExtension) break;
      if (type == kBlockUnknown || type == kBlockTrailer || !SkipBlock()) return false;
    }
  }
  return SkipBlock();
}

bool CAnimatedPicture::ExtractFrame(ExtractedFrame& frame) {
  frame = ExtractedFrame{};
  uint32_t saved = parseOffset_;
  // Find the frame's start the way SkipFrame does, without moving past it yet.
  for (;;) {
    GifBlockType type = BlockTypeAt(parseOffset_);
    if (type == kBlockControlExtension || type == kBlockImageDescriptor ||
        type == kBlockPlainTextExtension || type == kBlockTrailer) {
      break;
    }
    if (type == kBlockUnknown || !SkipBlock()) {
      parseOffset_ = saved;
      return false;
    }
  }
  uint32_t start = parseOffset_;
  GifBlockType type = BlockTypeAt(start);
  if (type == kBlockTrailer) return false;
  if (type == kBlockControlExtension) {
    if (static_cast<uint64_t>(start) + 8 > dataSize_) return false;
    // The delay is the two bytes after the packed byte, in hundredths of a second; disposal is
    // bits 2 to 4 of the packed byte.
    frame.delay = Le16(data_ + start + 4);
    frame.disposal = (data_[start + 3] >> 2) & 7;
  }
  // The graphic block ends the frame; remember where it starts to read its geometry.
  uint32_t graphic = start;
  if (type == kBlockControlExtension) {
    if (!SkipBlock()) return false;
    for (;;) {
      type = BlockTypeAt(parseOffset_);
      if (type == kBlockImageDescriptor || type == kBlockPlainTextExtension) break;
      if (type == kBlockUnknown || type == kBlockTrailer || !SkipBlock()) return false;
    }
    graphic = parseOffset_;
  }
  // Both the image descriptor and the text grid of a plain text frame keep left, top, width
  // and height as four little-endian values; for text they follow the block's size byte.
  uint32_t geometry = type == kBlockImageDescriptor ? graphic + 1 : graphic + 3;
  if (!SkipBlock()) return false;
  if (geometry + 8 <= dataSize_) {
    frame.left = Le16(data_ + geometry);
    frame.top = Le16(data_ + geometry + 2);
    frame.width = Le16(data_ + geometry + 4);
    frame.height = Le16(data_ + geometry + 6);
  }
  // The copy runs from the frame's first block through its graphic block. Extensions between the
  // control extension and the image come along; blocks skipped before start do not.
  uint32_t span = parseOffset_ - start;
  uint32_t header = 13 + colorTableSize_;
  frame.gif.reserve(header + span + 1);
  frame.gif.assign(data_, data_ + header);
  frame.gif.insert(frame.gif.end(), data_ + start, data_ + start + span);
  frame.gif.push_back(0x3B);
  // Example: a 768-byte global table gives a header of 781, and an image after an 8-byte control
  // extension then sits at 789.
  if (type == kBlockImageDescriptor) frame.imageOffset = header + (graphic - start);
  return true;
}

bool CAnimatedPicture::LoadFromMemory(const uint8_t* data, uint32_t size) {
  // Clearing first stops any running animation, whose thread reads the frames and canvas this call
  // replaces.
  ClearPicture();
  if (!data || size == 0) return false;
  isGif_ =
      size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
  if (!isGif_) {
    picture_ = platform::Picture::Decode({data, size});
    if (!picture_) return false;
    // Picture sizes are pixels already; the screen's resolution does not change them here.
    width_ = picture_->Width();
    height_ = picture_->Height();
    return CreateCanvas();
  }
  if (!BeginParse(data, size)) {
    EndParse();
    return false;
  }
  width_ = Le16(data + 6);
  height_ = Le16(data + 8);
  size_t count = 0;
  while (SkipFrame()) ++count;
  if (count == 0) {
    EndParse();
    return false;
  }
  // Decoding the whole file keeps a single frame at its place on the logical screen, so it needs
  // no cutting.
  if (count == 1) {
    EndParse();
    picture_ = platform::Picture::Decode({data, size});
    if (!picture_) return false;
    return CreateCanvas();
  }
  parseOffset_ = 13 + colorTableSize_;
  ExtractedFrame extracted;
  while (ExtractFrame(extracted)) {
    // The decoder composes a frame onto the whole logical screen; a screen the size of the
    // frame, with the frame at its origin, makes it decode just the frame.
    if (extracted.imageOffset) {
      std::vector<uint8_t>& g = extracted.gif;
      // Example: with the descriptor at 789, its width and height at 794 to 797 become the screen
      // size, and its left and top at 790 to 793 become zero. frame.left and frame.top still place
      // the frame on the canvas.
      g[6] = g[extracted.imageOffset + 5];
      g[7] = g[extracted.imageOffset + 6];
      g[8] = g[extracted.imageOffset + 7];
      g[9] = g[extracted.imageOffset + 8];
      std::fill(g.begin() + extracted.imageOffset + 1, g.begin() + extracted.imageOffset + 5, 0);
    }
    auto picture = platform::Picture::Decode(extracted.gif);
    // A frame that fails to decode is left out, so frames_ may hold fewer frames than were
    // counted.
    if (!picture) continue;
    GifFrame frame;
    frame.picture = std::move(picture);
    frame.width = extracted.width;
    frame.height = extracted.height;
    frame.left = extracted.left;
    frame.top = extracted.top;
    frame.delay = extracted.delay;
    frame.disposal = extracted.disposal;
    frames_.push_back(std::move(frame));
  }
  EndParse();
  if (frames_.empty()) return false;
  return CreateCanvas();
}

// Resizes any attached window, then fills a new canvas with the menu colour; backgroundColor_ is
// what disposal and the loop's wrap-around fill with. The canvas is swapped in under canvasLock_
// because Paint and Snapshot read canvas_ under that lock.
bool CAnimatedPicture::CreateCanvas() {
  if (window_) window_->SetSize(width_, height_);
  auto canvas = platform::Canvas::CreateOffscreen(width_, height_);
  if (!canvas) return false;
  backgroundColor_ = platform::GetSystemColor(platform::SystemColor::kButtonFace);
  canvas->FillRect(platform::Rect{0, 0, width_, height_},
                   platform::GetSystemColor(platform::SystemColor::kMenu));
  CMutexLock hold(&canvasLock_);
  canvas_ = std::move(canvas);
  canvasReady_ = true;
  return true;
}

bool CAnimatedPicture::HasAnimation() const { return isGif_ && frames_.size() > 1; }

void CAnimatedPicture::Invalidate() {
  if (window_) window_->Invalidate();
}

bool CAnimatedPicture::ShowPicture() {
  if (!canvasReady_) return false;
  if (HasAnimation()) {
    if (thread_.joinable()) return false;
    threadDone_ = std::make_shared<platform::Event>();
    // The thread holds its own reference to the done event, so Set stays valid after StopAnimation
    // drops threadDone_.
    thread_ = std::thread([this, done = threadDone_] {
      AnimationLoop();
      done->Set();
    });
    return false;
  }
  bool drawn = false;
  {
    CMutexLock hold(&canvasLock_);
    if (picture_) {
      drawn = canvas_->DrawPicture(*picture_, platform::Rect{0, 0, width_, height_});
    } else if (frames_.size() == 1) {
      // Only one frame of several decoded: show it still where it belongs.
      const GifFrame& f = frames_[0];
      drawn = canvas_->DrawPicture(
          *f.picture, platform::Rect{f.left, f.top, f.left + f.width, f.top + f.height});
    }
  }
  if (drawn) Invalidate();
  return drawn;
}

// Runs with canvasLock_ held by the caller. Disposal 2 fills the frame's rectangle with the
// background, 3 puts back the area saved before drawing, and other values leave the frame in
// place.
void CAnimatedPicture::DisposeFrame(const GifFrame& frame) {
  platform::Rect rect{frame.left, frame.top, frame.left + frame.width, frame.top + frame.height};
  if (frame.disposal == 2) {
    canvas_->FillRect(rect, backgroundColor_);
  } else if (frame.disposal == 3 && savedArea_) {
    canvas_->CopyFrom(*savedArea_, platform::Rect{0, 0, frame.width, frame.height}, frame.left,
                      frame.top);
    savedArea_.reset();
  }
}

void CAnimatedPicture::AnimationLoop() {
  {
    CMutexLock hold(&canvasLock_);
    // The frame currentFrame_ names is disposed before drawing starts; after a stop during a
    // frame's wait, that is the frame still on the canvas, as the loop breaks before advancing.
    DisposeFrame(frames_[currentFrame_]);
  }
  while (!stopRequested_) {
    const GifFrame& frame = frames_[currentFrame_];
    if (frame.picture) {
      bool drawn;
      {
        CMutexLock hold(&canvasLock_);
        if (frame.disposal == 3) {
          savedArea_ = platform::Canvas::CreateOffscreen(frame.width, frame.height);
          if (savedArea_) {
            savedArea_->CopyFrom(*canvas_,
                                 platform::Rect{frame.left, frame.top, frame.left + frame.width,
                                                frame.top + frame.height},
                                 0, 0);
          }
        }
        drawn = canvas_->DrawPicture(*frame.picture,
                                     platform::Rect{frame.left, frame.top, frame.left + frame.width,
                                                    frame.top + frame.height});
      }
      if (drawn) Invalidate();
      if (stopRequested_) break;
      // A frame without a control extension has no delay at all; it gets the short one
      // instead of halting the animation.
      uint32_t wait =
          frame.delay != kNoDelay && frame.delay >= 5 ? frame.delay * 10 : kShortFrameMs;
      // Delays are hundredths of a second: 8 gives 80 ms, while 2 or kNoDelay give kShortFrameMs.
      // StopAnimation's Set ends the wait early.
      stopEvent_.Wait(wait);
      if (stopRequested_) break;
      CMutexLock hold(&canvasLock_);
      DisposeFrame(frame);
    }
    // After the last frame the canvas is cleared to the background and the animation starts over.
    if (++currentFrame_ >= frames_.size()) {
      currentFrame_ = 0;
      CMutexLock hold(&canvasLock_);
      canvas_->FillRect(platform::Rect{0, 0, width_, height_}, backgroundColor_);
    }
  }
}

void CAnimatedPicture::StopAnimation() {
  if (!thread_.joinable()) return;
  stopRequested_ = true;
  stopEvent_.Set();
  // The loop checks the flag after every bounded step, so it ends long before the limit. Should
  // it not, it is still waited for: the frames and canvas it uses must outlive it.
  threadDone_->Wait(kStopWaitMs);
  thread_.join();
  // Resetting the event and flag lets ShowPicture start a new thread; currentFrame_ is kept, so
  // playback resumes near where it stopped.
  threadDone_.reset();
  stopEvent_.Reset();
  stopRequested_ = false;
}

void CAnimatedPicture::ClearPicture() {
  // The thread is joined before canvasLock_ is taken, since the loop takes that lock and would
  // otherwise keep the join waiting.
  StopAnimation();
  CMutexLock hold(&canvasLock_);
  picture_.reset();
  frames_.clear();
  canvas_.reset();
  savedArea_.reset();
  canvasReady_ = false;
  isGif_ = false;
  width_ = height_ = 0;
  currentFrame_ = 0;
  backgroundColor_ = 0xFFFFFF;
  data_ = nullptr;
  dataSize_ = 0;
  parseOffset_ = 0;
  colorTableSize_ = 0;
}

void CAnimatedPicture::Paint(platform::Canvas& target) {
  CMutexLock hold(&canvasLock_);
  if (!canvas_) {
    // Without a picture the control keeps its black-rectangle look.
    target.FillRect(target.ClipBox(), 0);
    return;
  }
  target.CopyFrom(*canvas_, platform::Rect{0, 0, width_, height_}, 0, 0);
}

std::unique_ptr<platform::Canvas> CAnimatedPicture::Snapshot() const {
  CMutexLock hold(&canvasLock_);
  if (!canvas_) return nullptr;
  auto copy = platform::Canvas::CreateOffscreen(width_, height_);
  if (copy) copy->CopyFrom(*canvas_, platform::Rect{0, 0, width_, height_}, 0, 0);
  return copy;
}
