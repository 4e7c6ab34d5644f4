// The update dialog: announces the release, runs the update when the user presses the button,
// shows each step and the progress, then counts down three seconds and closes itself.
//
// It knows the engine only as an IUpdateExecutor. DoModal returns when the dialog has ended:
// 0 after the countdown, kCancel when it was closed before the button (Escape) and also when
// it could not be shown at all (no display; an ERR line is logged), so the caller treats both
// as "closed without updating".
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/ui.h"
#include "ui/animated_picture.h"
#include "ui/labeled_progress_ctrl.h"
#include "ui/status_edit.h"
#include "ui/update_executor.h"

inline constexpr int IDD_VELORIN_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDR_JPG_BANNER = 130;
inline constexpr int IDC_PICTURE = 1000;
inline constexpr int IDC_BTN_UPGRADE = 1002;
inline constexpr int IDC_PROGRESS = 1003;
inline constexpr int IDC_STATIC_PROMPT = 1004;
inline constexpr int IDC_EDIT_STATUS = 1005;
inline constexpr uintptr_t kCountdownTimerId = 501;

class CVelorinDlg {
 public:
  static constexpr intptr_t kCancel = platform::Dialog::kCancel;

  CVelorinDlg();
  ~CVelorinDlg();
  CVelorinDlg(const CVelorinDlg&) = delete;
  CVelorinDlg& operator=(const CVelorinDlg&) = delete;

  intptr_t DoModal();
  // Ends the dialog with result; any thread.
  void EndDialog(intptr_t result);

  // The layout of template 102, in dialog units.
  static platform::DialogTemplate Layout();

  // Set by the caller before DoModal; not owned.
  IUpdateExecutor* m_pUpdater = nullptr;

  CAnimatedPicture m_picture;
  CLabeledProgressCtrl m_progress;
  CStatusEdit m_editStatus;
  platform::Window* m_btnUpgrade = nullptr;

  std::unique_ptr<platform::Picture> m_hIcon;
  std::u16string m_strCountdownFormat;
  int32_t m_nTicks = 0;

  // Handlers, public so that the countdown callback and tests can reach them.
  bool OnInitDialog();
  void OnPaint(platform::Canvas& canvas);
  void OnBnClickedUpgrade();
  // The rest of the button's work, once ExecuteUpdate has returned (user-interface thread).
  void OnUpdateFinished(bool success);
  // True from the button press on: input that could end or re-enter the dialog is ignored.
  bool IsUpdating() const { return m_updating.load(); }

 private:
  friend void CountdownTimerProc(uintptr_t idEvent);
  void DoDataExchange();

  std::unique_ptr<platform::Dialog> m_dialog;
  std::atomic<bool> m_updating{false};
  std::thread m_worker;
};

// The dialog whose countdown runs; the timer callback reaches it through this.
extern CVelorinDlg* g_pUpdateDlg;

// Timer 501's callback: one countdown tick every 100 ms on the user-interface thread.
void CountdownTimerProc(uintptr_t idEvent);
