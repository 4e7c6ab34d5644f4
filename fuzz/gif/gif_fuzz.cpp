// The block parser walks offsets that the data itself claims, so besides the sanitizers it
// checks what its users rely on:
//  - cutting frames out (ExtractFrame) finds exactly the frames that skipping (SkipFrame)
//    counts, ending at the same offsets;
//  - every frame cut out is a well-formed one-frame GIF: the original header, the frame's
//    blocks, a trailer, and the image descriptor where imageOffset says; parsed again it holds
//    exactly one frame;
//  - block lengths near the ends of the data never read past them.
// Pictures of a modest size then go through the whole load: a huge logical screen or frame
// only measures the allocator (the control shows the program's own banner).
//
//   build/<dir>/fuzz/gif/fuzz_gif -dict=fuzz/gif/gif.dict <corpus dir> fuzz/gif/corpus
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ui/animated_picture.h"

namespace {

// Far above any banner, far below what makes a canvas or a decoded frame a memory problem.
constexpr int32_t kMaxLoadSide = 1024;

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckBlockEdges(CAnimatedPicture& parser, uint32_t size) {
  const uint32_t from = size > 48 ? size - 48 : 0;
  for (uint32_t p = from; p <= size + 1; ++p) {
    parser.BlockTypeAt(p);
    parser.BlockLengthAt(p);
  }
  for (uint32_t p = 0; p < std::min<uint32_t>(size, 64); ++p) parser.BlockLengthAt(p);
}

// The frame, parsed on its own, is one frame followed by the trailer.
void CheckStandalone(const CAnimatedPicture::ExtractedFrame& frame, const uint8_t* data,
                     uint32_t header) {
  const std::vector<uint8_t>& gif = frame.gif;
  Check(gif.size() > header);
  Check(std::memcmp(gif.data(), data, header) == 0);
  Check(gif.back() == 0x3B);
  if (frame.imageOffset != 0) {
    Check(frame.imageOffset >= header);
    Check(frame.imageOffset + 10 < gif.size());
    Check(gif[frame.imageOffset] == 0x2C);
  }
  CAnimatedPicture again;
  Check(again.BeginParse(gif.data(), static_cast<uint32_t>(gif.size())));
  Check(again.SkipFrame());
  Check(!again.SkipFrame());
  Check(again.BlockTypeAt(again.ParseOffset()) == CAnimatedPicture::kBlockTrailer);
  Check(again.ParseOffset() + 1 == gif.size());
  again.EndParse();
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const uint32_t size32 = static_cast<uint32_t>(size);

  CAnimatedPicture parser;
  if (!parser.BeginParse(data, size32)) {
    parser.EndParse();
    // Not a GIF (or too short): the load hands it to the picture decoder or refuses it.
    if (size < 6 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0))
      return 0;
    CAnimatedPicture picture;
    Check(!picture.LoadFromMemory(data, size32));
    return 0;
  }
  const uint32_t start = parser.ParseOffset();
  CheckBlockEdges(parser, size32);

  std::vector<uint32_t> frameEnds;
  while (parser.SkipFrame()) {
    Check(parser.ParseOffset() <= size32);
    Check(frameEnds.empty() || parser.ParseOffset() > frameEnds.back());
    frameEnds.push_back(parser.ParseOffset());
  }

  Check(parser.BeginParse(data, size32));
  Check(parser.ParseOffset() == start);
  bool modest = Le16(data + 6) <= kMaxLoadSide && Le16(data + 8) <= kMaxLoadSide;
  CAnimatedPicture::ExtractedFrame frame;
  size_t extracted = 0;
  while (parser.ExtractFrame(frame)) {
    Check(extracted < frameEnds.size());
    Check(parser.ParseOffset() == frameEnds[extracted]);
    CheckStandalone(frame, data, start);
    if (frame.width > kMaxLoadSide || frame.height > kMaxLoadSide) modest = false;
    ++extracted;
  }
  Check(extracted == frameEnds.size());
  parser.EndParse();

  if (modest) {
    CAnimatedPicture picture;
    const bool loaded = picture.LoadFromMemory(data, size32);
    if (frameEnds.empty()) Check(!loaded);
    Check(picture.FrameCount() <= frameEnds.size());
    if (loaded && picture.HasAnimation()) Check(picture.FrameCount() > 1);
    // A still picture (or the one frame of several that decoded) is drawn at once; an
    // animation would start its thread, which stays out of the fuzzer's process.
    if (loaded && !picture.HasAnimation()) picture.ShowPicture();
    picture.ClearPicture();
  }
  return 0;
}
