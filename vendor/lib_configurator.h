// Selection and running of the per-camera sensor configuration.
#pragma once

#include "export.h"

namespace remosaic {

using ConfigureFunction = bool (*)();

// Configuration of camera 0 (the zr8mq2); true when the frame size is served.
REMOSAIC_EXPORT bool configure_lib0();
// Configurations of cameras 1 to 4, supplied by other modules if at all.
bool configure_lib1() __attribute__((weak));
bool configure_lib2() __attribute__((weak));
bool configure_lib3() __attribute__((weak));
bool configure_lib4() __attribute__((weak));

class LibConfigurator {
 public:
  // Points at the camera's table entry; outside 0..4 leaves it unbound.
  void bind(int camera_number);
  // False when unbound or the entry is null; otherwise the function's result.
  bool configure();

  const ConfigureFunction* mConfigureSlot;  // null: nothing bound
};

}  // namespace remosaic
