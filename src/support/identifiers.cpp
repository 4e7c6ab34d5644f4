#include "support/identifiers.h"

#include <chrono>
#include <cstdlib>

#include "platform/random.h"
#include "platform/settings.h"

namespace {

constexpr char16_t kAlphabet[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr char16_t kClientKey[] = u"Orvanta\\Pallisto";
constexpr char16_t kClientValue[] = u"ClientSN";

// The C library's generator, used only when the system's generator is unavailable. It is
// seeded once per call from the clock at its finest resolution, so runs within the same
// second still differ, and two calls of rand() make a full 32-bit number even where RAND_MAX
// is only 15 bits.
uint32_t FallbackNumber(bool& seeded) {
  if (!seeded) {
    const auto now = std::chrono::system_clock::now().time_since_epoch().count() ^
                     std::chrono::steady_clock::now().time_since_epoch().count();
    std::srand(static_cast<unsigned>(now ^ (now >> 32)));
    seeded = true;
  }
  const uint32_t high = static_cast<uint32_t>(std::rand()) & 0xFFFF;
  const uint32_t low = static_cast<uint32_t>(std::rand()) & 0xFFFF;
  return (high << 16) | low;
}

}  // namespace

std::u16string RandomString(size_t count, bool lowerCase) {
  std::u16string text;
  text.reserve(count);
  bool seeded = false;
  bool cryptoAvailable = true;
  for (size_t i = 0; i < count; ++i) {
    uint32_t number = 0;
    if (!cryptoAvailable || !platform::CryptoRandom32(number)) {
      cryptoAvailable = false;
      number = FallbackNumber(seeded);
    }
    char16_t c = kAlphabet[number % 36];
    if (lowerCase && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    text += c;
  }
  return text;
}

bool ReadClientSN(std::u16string& identifier) {
  std::u16string value;
  if (platform::ReadStringSetting(kClientKey, kClientValue, value) != platform::SettingStatus::Ok) {
    return false;
  }
  // Text values end at their first terminator, as the system's registry reads them.
  const size_t end = value.find(u'\0');
  if (end != std::u16string::npos) value.resize(end);
  identifier = std::move(value);
  return true;
}

bool WriteClientSN(std::u16string_view identifier) {
  return platform::WriteStringSetting(kClientKey, kClientValue, identifier);
}

std::u16string GetClientSN() {
  std::u16string identifier;
  if (ReadClientSN(identifier)) return identifier;
  identifier = RandomString(16, false);
  WriteClientSN(identifier);
  return identifier;
}
