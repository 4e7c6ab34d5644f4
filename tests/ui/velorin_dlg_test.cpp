// The update dialog on a real X server: an Xvfb of our own, driven with xdotool, looked at
// with ImageMagick's import.
#include "ui/velorin_dlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "support/format.h"
#include "support_lib/test_util.h"
#include "support_lib/xvfb_environment.h"

namespace {

using Clock = std::chrono::steady_clock;

// Registers the Xvfb environment at static initialisation; gtest takes ownership. The pointer is
// kept only so that registration happens.
const auto* const kXvfb = ::testing::AddGlobalTestEnvironment(new testutil::XvfbEnvironment);

using testutil::Shell;

std::string FindDialogWindow() {
  // --sync waits until a visible window of this process exists, and timeout bounds the wait to 20
  // seconds. The result is the first window id, or empty if none appeared.
  return Shell("timeout 20 xdotool search --sync --onlyvisible --pid " + std::to_string(getpid()) +
               " 2>/dev/null | head -n 1");
}

// A screenshot of the window, read back through our own picture decoder.
std::unique_ptr<platform::Canvas> Screenshot(const std::string& window, const std::string& path) {
  // import writes a PNG of the window to path. The bytes are decoded with the platform's own
  // decoder, and nullptr comes back if decoding fails.
  Shell("import -window " + window + " " + path);
  std::string png = testutil::ReadFileBytes(path);
  auto picture =
      platform::Picture::Decode({reinterpret_cast<const uint8_t*>(png.data()), png.size()});
  if (!picture) return nullptr;
  auto canvas = platform::Canvas::CreateOffscreen(picture->Width(), picture->Height());
  canvas->DrawPicture(*picture, {0, 0, picture->Width(), picture->Height()});
  return canvas;
}

int Count(const platform::Canvas& c, int y0, int y1, bool (*pred)(platform::Color)) {
  int n = 0;
  // Rows are clamped to the canvas and every column is scanned.
  for (int y = std::max(0, y0); y < std::min(c.Height(), y1); ++y)
    for (int x = 0; x < c.Width(); ++x) n += pred(c.GetPixel(x, y));
  return n;
}
bool IsDark(platform::Color c) {
  return platform::RedOf(c) + platform::GreenOf(c) + platform::BlueOf(c) < 250;
}
bool IsSun(platform::Color c) {
  // High red and green with low blue select the banner's warm pixels.
  return platform::RedOf(c) > 220 && platform::GreenOf(c) > 180 && platform::BlueOf(c) < 120;
}
bool IsBar(platform::Color c) {
  return c == platform::GetSystemColor(platform::SystemColor::kHighlight);
}

// Runs the steps the way the engine does: a range of three, one step each, status first.
class StepExecutor : public IUpdateExecutor {
 public:
  explicit StepExecutor(bool result) : result_(result) {}
  // Records the button state at the moment the update starts, then runs three steps 300 ms apart.
  // After the second step it takes a screenshot if the driver thread has supplied the window id.
  bool ExecuteUpdate(CLabeledProgressCtrl& progress, CStatusEdit& status) override {
    ++calls;
    buttonEnabled = dialog->m_btnUpgrade && dialog->m_btnUpgrade->IsEnabled();
    progress.SendMessage(PBM_SETSTEP, 1, 0);
    progress.SendMessage(PBM_SETRANGE32, 0, 3);
    for (int i = 1; i <= 3; ++i) {
      status.SetWindowText(Format(u"Step %d", i));
      status.UpdateWindow();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      progress.SendMessage(PBM_STEPIT, 0, 0);
      progress.UpdateWindow();
      if (i == 2 && !window.empty()) midway = Screenshot(window, shotPath);
    }
    finished = Clock::now();
    return result_;
  }

  CVelorinDlg* dialog = nullptr;
  // Atomic because the driver thread and the dialog run at the same time.
  std::atomic<int> calls{0};
  std::atomic<bool> buttonEnabled{true};
  std::string window, shotPath;
  std::unique_ptr<platform::Canvas> midway;
  Clock::time_point finished;

 private:
  bool result_;
};

TEST(VelorinDlg, ShowsTitlePromptAndBannerAndEscapeClosesWithoutUpdating) {
  testutil::TempDir dir;
  CVelorinDlg dlg;
  StepExecutor executor(true);
  executor.dialog = &dlg;
  dlg.m_pUpdater = &executor;
  std::string title;
  std::unique_ptr<platform::Canvas> shot;
  // The dialog's modal loop runs on this thread, so the driver thread finds the window, reads its
  // title, takes a screenshot and closes it with Escape.
  std::thread driver([&] {
    std::string window = FindDialogWindow();
    ASSERT_FALSE(window.empty());
    title = Shell("xdotool getwindowname " + window);
    // Give the banner and texts a moment to be drawn before looking.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    shot = Screenshot(window, dir.file("shown.png"));
    Shell("xdotool windowfocus --sync " + window + " key Escape");
  });
  intptr_t result = dlg.DoModal();
  driver.join();
  EXPECT_EQ(result, CVelorinDlg::kCancel);
  EXPECT_EQ(executor.calls, 0);
  EXPECT_EQ(title, "自动更新");
  ASSERT_TRUE(shot);
  EXPECT_GE(shot->Width(), 450);
  // Over 500 warm pixels in the top 120 rows show the banner.
  EXPECT_GT(Count(*shot, 0, 120, IsSun), 500) << "banner missing";
  // Below the banner: the prompt's characters (and the button's).
  EXPECT_GT(Count(*shot, 112, shot->Height(), IsDark), 150) << "prompt text missing";
  // The status stays empty because the update never ran.
  EXPECT_EQ(dlg.m_editStatus.GetWindowText(), u"");
}

TEST(VelorinDlg, ButtonRunsTheUpdateOnceThenCountsDownAndCloses) {
  struct Case {
    const char* name;
    bool success;
    std::u16string format;
  };
  for (const Case& tc :
       {Case{"success", true, u"升级成功，自动更新程序将在 %I32u 秒后自动关闭"},
        Case{"failure", false, u"升级失败，自动更新程序将在 %I32u 秒后自动关闭"}}) {
    SCOPED_TRACE(tc.name);
    testutil::TempDir dir;
    CVelorinDlg dlg;
    StepExecutor executor(tc.success);
    executor.dialog = &dlg;
    executor.shotPath = dir.file("midway.png");
    dlg.m_pUpdater = &executor;
    std::atomic<bool> done{false};
    std::mutex textsLock;
    std::vector<std::u16string> texts;
    std::thread driver([&] {
      std::string window = FindDialogWindow();
      ASSERT_FALSE(window.empty());
      executor.window = window;
      Shell("xdotool windowfocus --sync " + window + " key Return");
      // Neither a second press nor Escape may do anything once the update runs.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      // The second Return and the Escape go to the dialog while the update is running and must
      // change nothing.
      Shell("xdotool windowfocus --sync " + window + " key Return key Escape");
      // Records each distinct status text in order, polling every 10 ms until DoModal returns.
      while (!done) {
        std::u16string text = dlg.m_editStatus.GetWindowText();
        {
          std::lock_guard<std::mutex> hold(textsLock);
          if (texts.empty() || texts.back() != text) texts.push_back(text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    intptr_t result = dlg.DoModal();
    auto ended = Clock::now();
    done = true;
    driver.join();
    // The tick that ends the dialog may come after the last poll.
    if (texts.empty() || texts.back() != dlg.m_editStatus.GetWindowText())
      texts.push_back(dlg.m_editStatus.GetWindowText());

    // A completed update ends the dialog with 0, unlike the kCancel of an Escape.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(executor.calls, 1);
    EXPECT_FALSE(executor.buttonEnabled);
    // The countdown after the update must last at least 2900 ms, and it ends after 30 ticks.
    EXPECT_GE(ended - executor.finished, std::chrono::milliseconds(2900));
    EXPECT_EQ(dlg.m_nTicks, 30);
    auto seen = [&](const std::u16string& t) {
      return std::find(texts.begin(), texts.end(), t) != texts.end();
    };
    EXPECT_TRUE(seen(u"Step 1"));
    EXPECT_TRUE(seen(u"Step 3"));
    EXPECT_TRUE(seen(Format(tc.format, 3u) + u". "));    // tick 1
    EXPECT_TRUE(seen(Format(tc.format, 3u)));            // tick 5
    EXPECT_TRUE(seen(Format(tc.format, 2u) + u". . "));  // tick 12
    EXPECT_EQ(texts.back(), Format(tc.format, 0u));      // tick 30
    ASSERT_TRUE(executor.midway);
    // Two of three steps: about two thirds of the 450-pixel bar in the bar colour.
    int bar = Count(*executor.midway, 0, executor.midway->Height(), IsBar);
    // At least 2500 bar-coloured pixels, for example 250 columns by 10 rows.
    EXPECT_GT(bar, 250 * 10);
  }
}

}  // namespace
