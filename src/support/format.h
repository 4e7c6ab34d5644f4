// printf-style formatting of UTF-16 text, type-checked at run time.
//
// The program's messages are written with the classic directives and kept exactly as written:
// "%s" (text), "%d" (signed), "%u" and "%I32u" (unsigned 32-bit), "%02X" (two upper-case hex
// digits), zero-padded widths such as "%04u", and "%%". Format expands those and their obvious
// relatives (width, '0' and '-' flags, the I32/I64/l/ll/h size prefixes, d i u x X s c).
//
// An argument of the wrong kind for its directive (a number for "%s", text for "%d") and a
// directive without an argument expand to nothing rather than reading garbage; surplus
// arguments are ignored. Nothing here allocates except the result.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

class FormatArg {
 public:
  enum class Kind { Text, Signed, Unsigned };

  FormatArg(std::u16string_view text) : kind_(Kind::Text), text_(text) {}
  FormatArg(const std::u16string& text) : kind_(Kind::Text), text_(text) {}
  FormatArg(const char16_t* text) : kind_(Kind::Text), text_(text ? text : u"(null)") {}
  FormatArg(char16_t c) : kind_(Kind::Unsigned), unsigned_(c) {}
  template <std::signed_integral T>
  FormatArg(T value) : kind_(Kind::Signed), signed_(value) {}
  template <std::unsigned_integral T>
  FormatArg(T value) : kind_(Kind::Unsigned), unsigned_(value) {}
  FormatArg(bool value) : kind_(Kind::Signed), signed_(value ? 1 : 0) {}

  Kind kind() const { return kind_; }
  std::u16string_view text() const { return text_; }
  int64_t asSigned() const { return kind_ == Kind::Signed ? signed_ : static_cast<int64_t>(unsigned_); }
  uint64_t asUnsigned() const {
    return kind_ == Kind::Unsigned ? unsigned_ : static_cast<uint64_t>(signed_);
  }

 private:
  Kind kind_;
  std::u16string_view text_;
  int64_t signed_ = 0;
  uint64_t unsigned_ = 0;
};

std::u16string FormatArgs(std::u16string_view format, std::initializer_list<FormatArg> args);

template <typename... Args>
std::u16string Format(std::u16string_view format, const Args&... args) {
  return FormatArgs(format, {FormatArg(args)...});
}
