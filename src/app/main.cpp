#include "app/velorin_app.h"

int main() {
  // The updater sets no exit code of its own.
  theApp.InitInstance();
  return 0;
}
