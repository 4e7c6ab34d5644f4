// The per-user value store.
//
// A few named values the program keeps between runs, grouped under a key path such as
// u"Orvanta\\Pallisto" (on Windows a registry key with its values; here one file per value
// below the user's configuration folder). Every value has a type. A reader asks for the type
// it expects and is told when the stored value is of another type, so that it can treat the
// value as missing and write a fresh one.
//
// Writes replace a value as a whole: a reader sees either the old value or the new one, never
// a mixture. Values are readable by the user only. Failures leave their reason in LastError().
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class SettingStatus {
  Ok,         // read
  Missing,    // no such key or value
  WrongType,  // a value exists but is not of the type asked for
  Failed,     // it exists but could not be read
};

SettingStatus ReadStringSetting(std::u16string_view key, std::u16string_view name,
                                std::u16string& value);
// Creates the key when needed.
bool WriteStringSetting(std::u16string_view key, std::u16string_view name,
                        std::u16string_view value);

}  // namespace platform
