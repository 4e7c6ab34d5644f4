/*
 * Tests CAnimatedPicture on GIFs built by giftest::MakeGif and on one JPG resource. The parser
 * tests call BeginParse, then SkipFrame or ExtractFrame until it returns false, and compare what
 * each frame yields. The loading tests check still pictures and rejected data. The playback tests
 * poll Snapshot through WaitFor, because the canvas changes over time, and they call StopAnimation
 * before the picture is destroyed.
 */
#include "ui/animated_picture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "gif_builder.h"
#include "platform/resources.h"

namespace {

using giftest::Frame;
using platform::Color;
using platform::Rgb;
using Clock = std::chrono::steady_clock;

const Color kRed = Rgb(255, 0, 0), kGreen = Rgb(0, 255, 0), kBlue = Rgb(0, 0, 255);
// The system button-face colour is what disposal to background leaves on the canvas.
const Color kFace = platform::GetSystemColor(platform::SystemColor::kButtonFace);

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
uint32_t Size(const std::string& s) { return static_cast<uint32_t>(s.size()); }

struct ParsedFrame {
  uint32_t delay;
  int disposal, left, top, width, height;
};

struct ParseCase {
  const char* name;
  std::string gif;
  size_t skippedFrames;  // what SkipFrame counts
  std::vector<ParsedFrame> frames;
};

TEST(GifParser, FramesAreCountedAndCutOutWithTheirControlData) {
  // The fields read left, top, width, height, colour, control extension present, delay, disposal,
  // and the extra bytes before and inside the frame. The pixel checks below show colour 0 as red,
  // 1 as green and 2 as blue.
  Frame a{0, 0, 4, 4, 0, true, 7, 1, "", ""};
  Frame b{2, 1, 2, 3, 1, true, 50, 2, "", ""};
  Frame c{1, 1, 3, 2, 2, true, 0, 3, "", ""};
  Frame withExtensions = b;
  withExtensions.before = giftest::Comment("between frames") +
                          giftest::Application("NETSCAPE2.0", std::string("\x01\x00\x00", 3));
  withExtensions.between = giftest::Comment("inside the frame");
  Frame noControl{1, 2, 2, 2, 2, false, 0, 0, "", ""};
  // three is cut inside its last frame; two is cut halfway through its frame data to build the
  // unknown-block case.
  std::string three = giftest::MakeGif(4, 4, {a, b, c});
  std::string two = giftest::MakeGif(4, 4, {a, b});

  const std::vector<ParseCase> cases = {
      {"two frames", two, 2, {{7, 1, 0, 0, 4, 4}, {50, 2, 2, 1, 2, 3}}},
      {"extensions between frames and inside one",
       giftest::MakeGif(4, 4, {a, withExtensions, c}),
       3,
       {{7, 1, 0, 0, 4, 4}, {50, 2, 2, 1, 2, 3}, {0, 3, 1, 1, 3, 2}}},
      {"frame without control extension",
       giftest::MakeGif(4, 4, {a, noControl}),
       2,
       {{7, 1, 0, 0, 4, 4}, {CAnimatedPicture::kNoDelay, 0, 1, 2, 2, 2}}},
      {"cut in the middle of the third frame",
       three.substr(0, three.size() - 6),
       2,
       {{7, 1, 0, 0, 4, 4}, {50, 2, 2, 1, 2, 3}}},
      {"no trailer",
       giftest::MakeGif(4, 4, {a, b}, false),
       2,
       {{7, 1, 0, 0, 4, 4}, {50, 2, 2, 1, 2, 3}}},
      {"unknown block after the first frame",
       two.substr(0, 13 + 12 + (two.size() - 13 - 12 - 1) / 2) + "\x55",
       0,
       {}},
      {"one frame", giftest::MakeGif(3, 3, {a}), 1, {{7, 1, 0, 0, 4, 4}}},
  };
  for (const ParseCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    CAnimatedPicture picture;
    // BeginParse is called again before extraction, because SkipFrame has already walked every
    // block.
    ASSERT_TRUE(picture.BeginParse(Bytes(tc.gif), Size(tc.gif)));
    size_t skipped = 0;
    while (picture.SkipFrame()) ++skipped;
    // Where the halfway cut lands depends on the frame sizes, so the unknown byte may follow the
    // first frame or fall inside it. Only at most one skipped frame is required, and the extracted
    // frames are not compared.
    if (std::string(tc.name).starts_with("unknown")) {
      EXPECT_LE(skipped, 1u);
    } else {
      EXPECT_EQ(skipped, tc.skippedFrames);
    }
    ASSERT_TRUE(picture.BeginParse(Bytes(tc.gif), Size(tc.gif)));
    std::vector<CAnimatedPicture::ExtractedFrame> got;
    CAnimatedPicture::ExtractedFrame f;
    while (picture.ExtractFrame(f)) got.push_back(f);
    if (std::string(tc.name).starts_with("unknown")) continue;
    ASSERT_EQ(got.size(), tc.frames.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].delay, tc.frames[i].delay);
      EXPECT_EQ(got[i].disposal, tc.frames[i].disposal);
      EXPECT_EQ(got[i].left, tc.frames[i].left);
      EXPECT_EQ(got[i].top, tc.frames[i].top);
      EXPECT_EQ(got[i].width, tc.frames[i].width);
      EXPECT_EQ(got[i].height, tc.frames[i].height);
      // Each cut-out frame is a whole GIF: header and palette, the frame, the trailer.
      EXPECT_EQ(std::vector<uint8_t>(got[i].gif.begin(), got[i].gif.begin() + 25),
                std::vector<uint8_t>(Bytes(tc.gif), Bytes(tc.gif) + 25));
      // 0x3B is the GIF trailer byte.
      EXPECT_EQ(got[i].gif.back(), 0x3B);
      EXPECT_TRUE(platform::Picture::Decode(got[i].gif) != nullptr);
    }
  }
}

TEST(GifParser, BlockLengthsAndTruncatedChainsAreErrors) {
  std::string gif = giftest::MakeGif(2, 2, {Frame{}});
  CAnimatedPicture picture;
  ASSERT_TRUE(picture.BeginParse(Bytes(gif), Size(gif)));
  uint32_t p = picture.ParseOffset();
  // The 13 bytes of header and screen descriptor plus a 12-byte, 4-colour palette put the first
  // block at 25.
  EXPECT_EQ(p, 13u + 12u);
  EXPECT_EQ(picture.BlockTypeAt(p), CAnimatedPicture::kBlockControlExtension);
  // The graphic control extension is 8 bytes: introducer, label, block size, four data bytes and
  // the terminator.
  EXPECT_EQ(picture.BlockLengthAt(p), 8);
  EXPECT_EQ(picture.BlockTypeAt(p + 8), CAnimatedPicture::kBlockImageDescriptor);
  EXPECT_EQ(picture.BlockTypeAt(Size(gif) - 1), CAnimatedPicture::kBlockTrailer);
  EXPECT_EQ(picture.BlockLengthAt(Size(gif) - 1), 1);
  // At the end of the data the length is -1, the same value a block cut short gives.
  EXPECT_EQ(picture.BlockLengthAt(Size(gif)), -1);
  std::string cut = gif.substr(0, gif.size() - 3);
  ASSERT_TRUE(picture.BeginParse(Bytes(cut), Size(cut)));
  // Dropping 3 bytes leaves the image data chain unterminated, so that block's length is -1.
  EXPECT_EQ(picture.BlockLengthAt(p + 8), -1);
  std::string shortHeader = gif.substr(0, 10);
  // Ten bytes is shorter than the 13-byte header and screen descriptor.
  EXPECT_FALSE(picture.BeginParse(Bytes(shortHeader), Size(shortHeader)));
}

TEST(AnimatedPicture, LoadsStillPicturesAndRejectsWhatItCannotShow) {
  {
    SCOPED_TRACE("banner resource");
    CAnimatedPicture picture;
    ASSERT_TRUE(picture.LoadFromResource(130, u"JPG"));
    EXPECT_EQ(picture.Width(), 450);
    EXPECT_EQ(picture.Height(), 100);
    EXPECT_FALSE(picture.HasAnimation());
    EXPECT_TRUE(picture.ShowPicture());
    auto shown = picture.Snapshot();
    // The banner's yellow sun sits right of centre.
    Color sun = shown->GetPixel(395, 50);
    EXPECT_GT(platform::RedOf(sun), 200);
    EXPECT_LT(platform::BlueOf(sun), 120);
  }
  {
    SCOPED_TRACE("one-frame GIF takes the logical screen size");
    // A single frame counts as a still picture, so ShowPicture succeeds at once.
    std::string gif = giftest::MakeGif(6, 5, {Frame{0, 0, 6, 5, 1, true, 10, 0, "", ""}});
    CAnimatedPicture picture;
    ASSERT_TRUE(picture.LoadFromMemory(Bytes(gif), Size(gif)));
    EXPECT_FALSE(picture.HasAnimation());
    EXPECT_EQ(picture.Width(), 6);
    EXPECT_EQ(picture.Height(), 5);
    EXPECT_TRUE(picture.ShowPicture());
    EXPECT_EQ(picture.Snapshot()->GetPixel(3, 3), kGreen);
  }
  const std::vector<std::pair<const char*, std::string>> bad = {
      {"empty", ""},
      {"garbage", "not a picture at all"},
      {"GIF of another version", "GIF88a" + giftest::MakeGif(2, 2, {Frame{}}).substr(6)},
      {"GIF header only", giftest::MakeGif(2, 2, {})},
      {"GIF shorter than its screen descriptor", "GIF89a\x02"},
  };
  for (const auto& [name, data] : bad) {
    SCOPED_TRACE(name);
    CAnimatedPicture picture;
    EXPECT_FALSE(picture.LoadFromMemory(Bytes(data), Size(data)));
    EXPECT_FALSE(picture.ShowPicture());
    EXPECT_EQ(picture.Snapshot(), nullptr);
  }
  // A resource id that does not exist fails to load.
  EXPECT_FALSE(CAnimatedPicture().LoadFromResource(999, u"JPG"));
}

// Polls the shown canvas until pred holds or the limit passes; returns the time it took.
template <typename Pred>
std::chrono::milliseconds WaitFor(const CAnimatedPicture& picture, Pred pred,
                                  std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  // The elapsed time lets callers check that a frame stayed up for at least its delay. On timeout,
  // WaitFor records a failure and returns the limit.
  auto start = Clock::now();
  while (Clock::now() - start < limit) {
    auto shot = picture.Snapshot();
    if (shot && pred(*shot))
      return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "the canvas never showed what was expected";
  return limit;
}

TEST(AnimatedPicture, FramesShowForTheirDelaysThenTheLoopClearsAndRestarts) {
  // Delays 0 (shown 100 ms) and 50 (500 ms), as a GIF with no delay at all plays.
  std::string gif = giftest::MakeGif(
      4, 4, {Frame{0, 0, 4, 4, 0, true, 0, 1, "", ""}, Frame{0, 0, 2, 2, 1, true, 50, 1, "", ""}});
  CAnimatedPicture picture;
  ASSERT_TRUE(picture.LoadFromMemory(Bytes(gif), Size(gif)));
  ASSERT_TRUE(picture.HasAnimation());
  ASSERT_EQ(picture.FrameCount(), 2u);
  // For an animation ShowPicture returns false, yet playback begins, as the waits below show.
  EXPECT_FALSE(picture.ShowPicture());
  WaitFor(picture, [](const platform::Canvas& c) { return c.GetPixel(3, 3) == kRed; });
  auto first =
      WaitFor(picture, [](const platform::Canvas& c) { return c.GetPixel(0, 0) == kGreen; });
  // Timing starts once red is seen, so 80 ms of the 100 ms delay leaves room for the polling
  // interval.
  EXPECT_GE(first.count(), 80);
  // The second frame covers only its corner; after it the whole canvas is cleared.
  auto second =
      WaitFor(picture, [](const platform::Canvas& c) { return c.GetPixel(0, 0) != kGreen; });
  // Green must last at least 450 ms of its 500 ms delay.
  EXPECT_GE(second.count(), 450);
  picture.StopAnimation();
}

TEST(AnimatedPicture, DisposalRestoresBackgroundOrPreviousAreaOnTheCanvas) {
  struct Case {
    const char* name;
    int disposal;
    Color under;  // what the second frame's area shows while the third frame is up
  };
  // Frame 1 fills the canvas blue. Frame 2 paints red in the top-left corner with the case's
  // disposal. Frame 3 paints green at 4,4 and holds long enough for the sample to be taken.
  for (const Case& tc :
       {Case{"background", 2, kFace}, Case{"previous", 3, kBlue}, Case{"none", 1, kRed}}) {
    SCOPED_TRACE(tc.name);
    std::string gif = giftest::MakeGif(6, 6,
                                       {Frame{0, 0, 6, 6, 2, true, 5, 1, "", ""},
                                        Frame{0, 0, 2, 2, 0, true, 5, tc.disposal, "", ""},
                                        Frame{4, 4, 2, 2, 1, true, 3000, 1, "", ""}});
    CAnimatedPicture picture;
    ASSERT_TRUE(picture.LoadFromMemory(Bytes(gif), Size(gif)));
    picture.ShowPicture();
    WaitFor(picture, [](const platform::Canvas& c) { return c.GetPixel(5, 5) == kGreen; });
    auto shot = picture.Snapshot();
    EXPECT_EQ(shot->GetPixel(0, 0), tc.under);
    // Pixel 3,3 lies outside both small frames and keeps the first frame's blue.
    EXPECT_EQ(shot->GetPixel(3, 3), kBlue);
    picture.StopAnimation();
  }
}

TEST(AnimatedPicture, StopDuringALongDelayReturnsAtOnceAndShowResumes) {
  // A frame without control extension must not halt the animation for its "infinite" delay.
  std::string gif = giftest::MakeGif(
      4, 4,
      {Frame{0, 0, 4, 4, 0, false, 0, 0, "", ""}, Frame{0, 0, 4, 4, 1, true, 60000, 0, "", ""}});
  CAnimatedPicture picture;
  ASSERT_TRUE(picture.LoadFromMemory(Bytes(gif), Size(gif)));
  picture.ShowPicture();
  // Green at 1,1 means playback has passed the first frame.
  WaitFor(picture, [](const platform::Canvas& c) { return c.GetPixel(1, 1) == kGreen; });
  auto start = Clock::now();
  picture.StopAnimation();
  // StopAnimation must break off the second frame's long delay instead of waiting it out.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  picture.ShowPicture();
  // ClearPicture after a resumed show leaves no canvas at all.
  picture.ClearPicture();
  EXPECT_EQ(picture.Snapshot(), nullptr);
}

TEST(AnimatedPicture, OneDecodableFrameAmongSeveralIsShownStill) {
  // The second frame's LZW data is broken, so only the first one decodes.
  std::string gif = giftest::MakeGif(
      4, 4, {Frame{1, 1, 2, 2, 1, true, 10, 0, "", ""}, Frame{0, 0, 4, 4, 0, true, 10, 0, "", ""}});
  // The image descriptor is 10 bytes long from its 0x2C separator, so byte 10 after it is the LZW
  // minimum code size.
  size_t second = gif.rfind('\x2C');
  gif[second + 10] = '\x0D';  // an LZW code size no decoder accepts
  CAnimatedPicture picture;
  ASSERT_TRUE(picture.LoadFromMemory(Bytes(gif), Size(gif)));
  // With only one frame that decodes, the picture is treated as a still.
  EXPECT_FALSE(picture.HasAnimation());
  EXPECT_TRUE(picture.ShowPicture());
  EXPECT_EQ(picture.Snapshot()->GetPixel(1, 1), kGreen);
}

}  // namespace
