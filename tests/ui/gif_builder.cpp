/*
 * Builds minimal GIF89a byte strings in memory: a header, logical screen size and a four-entry
 * global colour table, then one image per Frame with optional raw blocks and a graphic control
 * extension. Every image is a single colour index, so its pixel data comes from a trivial LZW
 * stream that never grows past three-bit codes.
 */
#include "gif_builder.h"

namespace giftest {

namespace {

// Writes the low 16 bits little-endian, low byte first, so 300 becomes 0x2C then 0x01.
void Le16(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// Splits data into length-prefixed chunks of at most 255 bytes, ended by a zero-length block. For
// example, 300 bytes become a 255 block, a 45 block and the terminating zero; empty data gives
// only the zero.
std::string SubBlocks(const std::string& data) {
  std::string out;
  for (size_t i = 0; i < data.size(); i += 255) {
    std::string chunk = data.substr(i, 255);
    out += static_cast<char>(chunk.size());
    out += chunk;
  }
  out += '\0';
  return out;
}

// LZW with a minimum code size of 2 and a clear code before every second pixel, so the
// code width stays at three bits and no dictionary is needed.
std::string EncodePixels(int count, uint8_t index) {
  std::string bytes;
  uint32_t acc = 0;
  int bits = 0;
  // Packs each 3-bit code least significant bit first into acc and flushes whole bytes. For count
  // 1, the codes 4, index and 5 make 9 bits: one full byte plus a partial byte flushed at the end.
  auto put = [&](uint32_t code) {
    acc |= code << bits;
    bits += 3;
    while (bits >= 8) {
      bytes += static_cast<char>(acc & 0xFF);
      acc >>= 8;
      bits -= 8;
    }
  };
  for (int i = 0; i < count; ++i) {
    if (i % 2 == 0) put(4);
    put(index);
  }
  // End-of-information code for minimum code size 2.
  put(5);
  if (bits > 0) bytes += static_cast<char>(acc & 0xFF);
  return bytes;
}

}  // namespace

std::string Comment(const std::string& text) {
  return std::string("\x21\xFE", 2) + SubBlocks(text);
}

std::string Application(const std::string& id11, const std::string& data) {
  return std::string("\x21\xFF\x0B", 3) + id11.substr(0, 11) + SubBlocks(data);
}

std::string MakeGif(int width, int height, const std::vector<Frame>& frames, bool trailer) {
  std::string out = "GIF89a";
  Le16(out, width);
  Le16(out, height);
  out += static_cast<char>(0x81);  // global table of 4 entries
  out += '\0';
  out += '\0';
  out += std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12);
  for (const Frame& f : frames) {
    out += f.before;
    if (f.controlExtension) {
      out += std::string("\x21\xF9\x04", 3);
      // Disposal goes in bits 2 to 4; the transparency flag stays clear.
      out += static_cast<char>((f.disposal & 7) << 2);
      Le16(out, f.delay);
      out += '\0';
      out += '\0';
    }
    out += f.between;
    out += '\x2C';
    Le16(out, f.left);
    Le16(out, f.top);
    Le16(out, f.width);
    Le16(out, f.height);
    // No local colour table and no interlacing.
    out += '\0';
    // LZW minimum code size, matching the codes EncodePixels emits.
    out += '\x02';
    out += SubBlocks(EncodePixels(f.width * f.height, f.colorIndex));
  }
  // With trailer false the file ends after the last image.
  if (trailer) out += '\x3B';
  return out;
}

}  // namespace giftest
