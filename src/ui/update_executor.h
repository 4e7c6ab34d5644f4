// What the update dialog runs when the user presses the upgrade button.
//
// The dialog sits below the engine, so it knows the engine only through this interface.
#pragma once

class CLabeledProgressCtrl;
class CStatusEdit;

class IUpdateExecutor {
 public:
  virtual ~IUpdateExecutor() = default;

  // Carries out the update, showing each step in status and advancing progress (both may be
  // repainted at once with UpdateWindow). True when every step succeeded. The dialog calls it
  // at most once, and not on its user-interface thread: it may block for as long as the steps
  // take, while the dialog stays responsive but takes no input.
  virtual bool ExecuteUpdate(CLabeledProgressCtrl& progress, CStatusEdit& status) = 0;
};
