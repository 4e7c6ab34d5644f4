// One reversible step of an update run.
//
// The execution builds its steps from the configuration, runs Execute on each in order, and then
// visits every step from the last back to the first with either Commit (all succeeded) or
// Rollback (one failed). Steps after a failed one never ran but are still visited, so both
// Rollback and Commit must be safe without a prior Execute. Steps are used on one thread only.
//
// The five operations keep this declaration order; the destructor comes after them.
#pragma once

#include <string>

class IUpdateOperationConfig;

class IUpdateOperation {
 public:
  // Performs the step; false stops the run, which is then rolled back.
  virtual bool Execute() = 0;
  // Undoes whatever Execute did, also when it failed halfway or never ran.
  virtual bool Rollback() = 0;
  // Discards what was kept for undoing.
  virtual bool Commit() = 0;
  // One line for the status text while the step runs.
  virtual std::u16string GetDescription() = 0;
  // The record the step was built from (borrowed from the configuration); may be null.
  virtual IUpdateOperationConfig* GetConfig() = 0;

  virtual ~IUpdateOperation() = default;

 protected:
  IUpdateOperation() = default;
  IUpdateOperation(const IUpdateOperation&) = delete;
  IUpdateOperation& operator=(const IUpdateOperation&) = delete;
};
