// Small GIF files built by the tests: solid-colour frames with a four-colour global palette.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace giftest {

struct Frame {
  int left = 0, top = 0, width = 1, height = 1;
  uint8_t colorIndex = 0;
  bool controlExtension = true;
  uint16_t delay = 0;  // hundredths of a second
  int disposal = 0;
  std::string before;   // raw blocks put before the frame (extensions)
  std::string between;  // raw blocks between the control extension and the image
};

// Palette: 0 red, 1 green, 2 blue, 3 white.
std::string MakeGif(int width, int height, const std::vector<Frame>& frames, bool trailer = true);
std::string Comment(const std::string& text);
std::string Application(const std::string& id11, const std::string& data);

}  // namespace giftest
