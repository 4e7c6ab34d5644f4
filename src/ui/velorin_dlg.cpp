/*
 * Runs the update dialog. DoModal builds it from the layout that Layout parses, and OnInitDialog
 * attaches the controls. The button starts ExecuteUpdate on a worker thread, which posts
 * OnUpdateFinished back to the user-interface thread. That starts timer 501, whose callback
 * reaches the dialog through g_pUpdateDlg and ends it with 0 after three seconds. DoModal then
 * joins the worker and detaches every control before destroying the dialog.
 */
#include "ui/velorin_dlg.h"

#include <string_view>
#include <vector>

#include "platform/resources.h"
#include "platform/text.h"
#include "support/format.h"
#include "support/log_file.h"

CVelorinDlg* g_pUpdateDlg = nullptr;

namespace {

constexpr char16_t kTitle[] = u"自动更新";
constexpr char16_t kPrompt[] =
    u"Tumbelo早教系列产品桌面版客户端  V3.2.0  已发布, 请点击“升级”按钮进行更新";
constexpr char16_t kCountdownSuccess[] = u"升级成功，自动更新程序将在 %I32u 秒后自动关闭";
constexpr char16_t kCountdownFailure[] = u"升级失败，自动更新程序将在 %I32u 秒后自动关闭";
constexpr char16_t kCountdownDots[] = u". ";
// Ten ticks make one second of the three-second countdown.
constexpr uint32_t kCountdownPeriodMs = 100;

// Splits a layout line into words; a word in double quotes may hold spaces.
std::vector<std::string> SplitLayoutLine(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    std::string word;
    if (line[i] == '"') {
      size_t end = line.find('"', i + 1);
      // An unclosed quote gives no words at all, so Layout skips the line as if it were blank.
      if (end == std::string_view::npos) return {};
      word = line.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        word += line[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

bool ParseInt(const std::string& text, int& value) {
  // Allows at most six digits and no sign, so the value stays at or below 999999 and cannot
  // overflow; "-5" and "" both fail.
  if (text.empty() || text.size() > 6) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

CVelorinDlg::CVelorinDlg() {
  std::span<const uint8_t> icon = platform::FindResource(IDR_MAINFRAME, u"ICON");
  m_hIcon = platform::Picture::Decode(icon);
}

CVelorinDlg::~CVelorinDlg() {
  // Joins a worker that is still running, so its lambda never uses a destroyed dialog.
  if (m_worker.joinable()) m_worker.join();
  if (g_pUpdateDlg == this) g_pUpdateDlg = nullptr;
}

platform::DialogTemplate CVelorinDlg::Layout() {
  platform::DialogTemplate layout;
  std::span<const uint8_t> resource = platform::FindResource(IDD_VELORIN_DIALOG, u"DIALOG");
  std::string_view text(reinterpret_cast<const char*>(resource.data()), resource.size());
  bool haveDialog = false;
  // Each line is a "dialog" line (width, height, point size, face, caption) or a "control" line
  // (id, kind, x, y, width, height, flags, text); any other keyword or word count rejects the
  // whole layout.
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::vector<std::string> w = SplitLayoutLine(line);
    if (w.empty() || w[0].starts_with("#")) continue;
    if (w[0] == "dialog" && w.size() == 6) {
      int size = 0;
      if (!ParseInt(w[1], layout.cx) || !ParseInt(w[2], layout.cy) || !ParseInt(w[3], size))
        return {};
      layout.font.pointSize = size;
      layout.font.face = platform::FromUtf8(w[4]);
      layout.caption = platform::FromUtf8(w[5]);
      haveDialog = true;
    } else if (w[0] == "control" && w.size() == 9) {
      platform::ControlTemplate c;
      if (!ParseInt(w[1], c.id) || !ParseInt(w[3], c.x) || !ParseInt(w[4], c.y) ||
          !ParseInt(w[5], c.cx) || !ParseInt(w[6], c.cy)) {
        return {};
      }
      const std::string& kind = w[2];
      if (kind == "button") {
        c.kind = platform::ControlKind::kPushButton;
      } else if (kind == "static") {
        c.kind = platform::ControlKind::kStaticText;
      } else if (kind == "edit") {
        c.kind = platform::ControlKind::kEdit;
      } else if (kind == "picture" || kind == "progress") {
        c.kind = platform::ControlKind::kCustom;
      } else {
        return {};
      }
      std::string_view flags = w[7];
      // Flags are matched as substrings, so any separator works: "tabstop|border" sets tabStop and
      // border.
      c.tabStop = flags.find("tabstop") != std::string_view::npos;
      c.disabled = flags.find("disabled") != std::string_view::npos;
      c.border = flags.find("border") != std::string_view::npos;
      c.text = platform::FromUtf8(w[8]);
      layout.controls.push_back(std::move(c));
    } else {
      return {};
    }
  }
  // A layout without a dialog line fails here; one with a dialog line but no controls is still
  // returned, and DoModal rejects it.
  if (!haveDialog) return {};
  return layout;
}

intptr_t CVelorinDlg::DoModal() {
  platform::DialogTemplate layout = Layout();
  if (layout.controls.empty()) {
    theLog.WriteLine(2, u"Can't load the layout of dialog %d", IDD_VELORIN_DIALOG);
    return kCancel;
  }
  if (!platform::EnsureUiStarted()) {
    theLog.WriteLine(2, u"Can't show the update dialog: no display");
    return kCancel;
  }
  m_dialog = std::make_unique<platform::Dialog>(std::move(layout));
  m_dialog->onInit = [this] { OnInitDialog(); };
  m_dialog->onCommand = [this](int id) {
    if (id == IDC_BTN_UPGRADE) OnBnClickedUpgrade();
  };
  // Once the update has started nothing may end the dialog but its own countdown.
  m_dialog->onCancel = [this] { return !m_updating.load(); };
  intptr_t result = m_dialog->RunModal();
  // Joins the worker before detaching the controls, since ExecuteUpdate writes to m_progress and
  // m_editStatus and the worker posts through m_dialog.
  if (m_worker.joinable()) m_worker.join();
  m_picture.StopAnimation();
  m_picture.Attach(nullptr);
  m_progress.Attach(nullptr);
  m_editStatus.Attach(nullptr);
  m_btnUpgrade = nullptr;
  m_dialog.reset();
  // Clearing the global makes any late countdown tick return without touching this object.
  if (g_pUpdateDlg == this) g_pUpdateDlg = nullptr;
  if (result == platform::kModalFailed) {
    theLog.WriteLine(2, u"Can't show the update dialog");
    return kCancel;
  }
  return result;
}

void CVelorinDlg::EndDialog(intptr_t result) {
  if (m_dialog) m_dialog->End(result);
}

void CVelorinDlg::DoDataExchange() {
  m_picture.Attach(m_dialog->Control(IDC_PICTURE));
  m_progress.Attach(m_dialog->Control(IDC_PROGRESS));
  m_btnUpgrade = m_dialog->Control(IDC_BTN_UPGRADE);
  m_editStatus.Attach(m_dialog->Control(IDC_EDIT_STATUS));
}

bool CVelorinDlg::OnInitDialog() {
  DoDataExchange();
  if (m_hIcon) m_dialog->SetIcon(*m_hIcon);
  m_dialog->SetTitle(kTitle);
  if (platform::Window* prompt = m_dialog->Control(IDC_STATIC_PROMPT)) prompt->SetText(kPrompt);
  if (m_picture.LoadFromResource(IDR_JPG_BANNER, u"JPG")) m_picture.ShowPicture();
  m_dialog->SetTopMost(true);
  m_dialog->CenterOnScreen();
  // The edit box is disabled, so the button is the first control that takes the focus.
  m_dialog->SetFocus(IDC_BTN_UPGRADE);
  return true;
}

void CVelorinDlg::OnPaint(platform::Canvas& canvas) {
  // Only a minimised window draws itself; otherwise the toolkit paints the dialog.
  if (!m_dialog || !m_dialog->IsMinimized() || !m_hIcon) return;
  canvas.FillRect(canvas.ClipBox(), platform::GetSystemColor(platform::SystemColor::kButtonFace));
  int w = m_hIcon->Width(), h = m_hIcon->Height();
  // Centres the icon and rounds the odd pixel up: a 33-pixel canvas and a 32-pixel icon give (33 -
  // 32 + 1) / 2 = 1.
  int left = (canvas.Width() - w + 1) / 2, top = (canvas.Height() - h + 1) / 2;
  canvas.DrawPicture(*m_hIcon, platform::Rect{left, top, left + w, top + h});
}

void CVelorinDlg::OnBnClickedUpgrade() {
  // exchange makes a second press return at once, and the flag makes onCancel return false from
  // here on.
  if (m_updating.exchange(true)) return;
  if (m_btnUpgrade) {
    m_btnUpgrade->Enable(false);
    m_btnUpgrade->UpdateNow();
  }
  // The steps run on a worker so that the window keeps painting while a step waits on a
  // process; the dialog takes no input meanwhile and every repaint happens on this thread.
  m_worker = std::thread([this] {
    bool success = false;
    try {
      // A null m_pUpdater counts as a failed update, so the countdown still runs with the failure
      // text.
      success = m_pUpdater != nullptr && m_pUpdater->ExecuteUpdate(m_progress, m_editStatus);
    } catch (...) {
      theLog.WriteLine(2, u"Exception catched in CVelorinDlg::OnBnClickedUpgrade");
      success = false;
    }
    // OnUpdateFinished runs on the user-interface thread, where the timer and the repaints belong.
    m_dialog->Post([this, success] { OnUpdateFinished(success); });
  });
}

void CVelorinDlg::OnUpdateFinished(bool success) {
  // The worker has already posted, so this join only waits for its lambda to return.
  if (m_worker.joinable()) m_worker.join();
  if (success) {
    m_strCountdownFormat = kCountdownSuccess;
    theLog.WriteLine(1, u"Update has finished successfully");
  } else {
    m_strCountdownFormat = kCountdownFailure;
    theLog.WriteLine(2, u"Update has finished with error");
  }
  m_nTicks = 0;
  // The global is set before the timer starts, so the first tick finds the dialog.
  g_pUpdateDlg = this;
  if (platform::Window* self = m_dialog->Self())
    self->SetTimer(kCountdownTimerId, kCountdownPeriodMs, CountdownTimerProc);
}

void CountdownTimerProc(uintptr_t idEvent) {
  CVelorinDlg* dlg = g_pUpdateDlg;
  if (!dlg) return;
  // Tick t shows 3 - t / 10 seconds and t % 5 dot pairs. Tick 1 shows 3 with one ". ", tick 14
  // shows 2 with four, and tick 15 shows 2 with none.
  int32_t t = ++dlg->m_nTicks;
  std::u16string text = Format(dlg->m_strCountdownFormat, static_cast<uint32_t>(3 - t / 10));
  for (int32_t i = 0; i < t % 5; ++i) text += kCountdownDots;
  dlg->m_editStatus.SetWindowText(text);
  dlg->m_editStatus.UpdateWindow();
  // Tick 30, three seconds in, shows 0, stops the timer and ends the dialog with result 0, which
  // DoModal returns.
  if (t / 10 == 3) {
    if (dlg->m_dialog && dlg->m_dialog->Self()) dlg->m_dialog->Self()->KillTimer(idEvent);
    dlg->EndDialog(0);
  }
}
