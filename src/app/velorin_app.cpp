#include "app/velorin_app.h"

#include "app/command_line.h"
#include "app/self_copies.h"
#include "platform/command_line.h"
#include "support/log_file.h"

namespace {

// The marker's name is shared by every version of the updater: an older one still running
// must keep a newer one out, and the other way round.
constexpr char16_t kInstanceMarkerName[] = u"FE90C85B-7ECC-4024-9E3F-C20D1F9687CD";

}  // namespace

CVelorinApp theApp;

bool CVelorinApp::InitInstance() {
  // The common controls, the application framework's own start-up, its shell manager and its
  // registry key have no counterpart here; the rest runs in its usual order.
  HideRunningCopy();
  ScheduleRunningCopyDeletion();
  ParseCommandLine();
  if (m_nMode != kModeNothing) {
    // Another updater of this session holds the marker (or it cannot be had): leave without a
    // trace, not even in the log, which belongs to the running one.
    if (m_hInstanceEvent.Create(kInstanceMarkerName) ==
        platform::InstanceMarker::Result::Created) {
      InitLog();
      DeleteStaleCopies();
      if (m_nMode == kModeReleaseCheck) {
        if (m_updater.m_release.CheckNewRelease()) m_updater.RunUpdate();
      } else if (m_nMode == kModeLocalConfig) {
        m_updater.RunUpdate(m_strConfigXml);
      }
    }
  }
  m_hInstanceEvent.Close();
  return false;
}

void CVelorinApp::ParseCommandLine() {
  const UpdaterCommandLine parsed =
      ParseUpdaterCommandLine(platform::ProcessCommandLine(), VELORIN_CALLER_TOKEN);
  m_nMode = parsed.mode;
  m_strConfigXml = parsed.configXml;
}
