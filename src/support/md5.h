// CMD5: the MD5 digest of RFC 1321, and the hexadecimal text the system writes digests as.
//
// Init, then Update with the bytes in any pieces, then Final for the 16 digest bytes; Final
// clears the context, so Init must come before the next digest. One object per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CMD5 {
 public:
  CMD5() { Init(); }
  virtual ~CMD5();

  void Init();
  void Update(const void* bytes, size_t count);
  void Final(uint8_t digest[16]);

  // The MD5 of a whole file as DigestToHex text. Fails when the file cannot be opened (it is
  // missing, or another opener holds it for writing) or a read fails; digest is untouched then.
  bool GetFileMD5(std::u16string_view path, std::u16string& digest);

 private:
  void Transform(const uint8_t* blocks, size_t count);

  uint32_t state_[4];
  uint64_t bitCount_;
  uint8_t buffer_[64];
};

// 32 upper-case hexadecimal digits.
std::u16string DigestToHex(const uint8_t digest[16]);
