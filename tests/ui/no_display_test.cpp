/*
 * With no X or Wayland display, DoModal returns kCancel without calling the updater and leaves
 * g_pUpdateDlg null. The dialog layout still loads from embedded resources.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "support_lib/test_util.h"
#include "ui/velorin_dlg.h"

namespace {

class NeverCalled : public IUpdateExecutor {
 public:
  // Counts calls so the test can prove the update never ran.
  bool ExecuteUpdate(CLabeledProgressCtrl&, CStatusEdit&) override {
    ++calls;
    return true;
  }
  int calls = 0;
};

TEST(VelorinDlgWithoutDisplay, EndsAsIfClosedWithoutTheButton) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  NeverCalled executor;
  CVelorinDlg dlg;
  dlg.m_pUpdater = &executor;
  EXPECT_EQ(dlg.DoModal(), CVelorinDlg::kCancel);
  EXPECT_EQ(executor.calls, 0);
  EXPECT_EQ(g_pUpdateDlg, nullptr);
  // The layout still comes out of the embedded resources.
  platform::DialogTemplate layout = CVelorinDlg::Layout();
  // Five controls; the upgrade button is at index 1 and the last control starts disabled.
  ASSERT_EQ(layout.controls.size(), 5u);
  EXPECT_EQ(layout.cx, 314);
  EXPECT_EQ(layout.controls[1].id, IDC_BTN_UPGRADE);
  EXPECT_EQ(layout.controls[1].text, u"升级");
  EXPECT_TRUE(layout.controls[4].disabled);
}

}  // namespace
