// CVelorinApp: the updater process from start to end.
//
// There is one instance, theApp, built before main runs (after theLog, which it may use while
// it is torn down). The whole program runs inside InitInstance: there is no main window and no
// message loop of its own.
#pragma once

#include <cstdint>
#include <string>

#include "engine/updater.h"
#include "platform/instance_marker.h"

class CVelorinApp {
 public:
  CVelorinApp() = default;
  CVelorinApp(const CVelorinApp&) = delete;
  CVelorinApp& operator=(const CVelorinApp&) = delete;

  // Runs the updater; always false, so the process ends afterwards.
  bool InitInstance();
  // Sets m_nMode and m_strConfigXml from the process command line.
  void ParseCommandLine();

  // The update engine; building it opens the process's HTTP session.
  CUpdater m_updater;
  // Single-instance marker of the user's session; not held until InitInstance takes it.
  platform::InstanceMarker m_hInstanceEvent;
  // 0 nothing to do, 1 release check, 2 local configuration (UpdaterRunMode).
  int32_t m_nMode = 0;
  // The local configuration's path in mode 2.
  std::u16string m_strConfigXml;
};

extern CVelorinApp theApp;
