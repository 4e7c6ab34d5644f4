/*
 * Computes MD5 digests over 64-byte blocks. Init loads the starting chaining values, and Update
 * fills a 64-byte buffer and passes whole blocks to Transform. Final pads the message, appends its
 * bit length, writes the four chaining words out as the digest and wipes the context. GetFileMD5
 * runs that sequence over a file read in 64 KiB pieces, and DigestToHex turns the 16 bytes into
 * text.
 */
#include "support/md5.h"

#include <cstring>
#include <vector>

#include "platform/fs.h"

namespace {

// n must be between 1 and 31, because shifting a 32-bit value by 32 is undefined in C++; every use
// here passes 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// MD5 reads its words least-significant byte first, so bytes 01 02 03 04 load as 0x04030201 on any
// host.
inline uint32_t LoadLittleEndian(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The four round functions, written with fewer operations than the textbook forms; F and G
// are the same selections, the rest is the RFC's.
#define MD5_F(x, y, z) ((((y) ^ (z)) & (x)) ^ (z))
#define MD5_G(x, y, z) ((((x) ^ (y)) & (z)) ^ (y))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Adds the round function, the message word and the constant into a, rotates the result, then adds
// b. It expands to two statements, so it may only stand as a whole statement, never as the
// unbraced body of an if or a loop.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
  (a) += f((b), (c), (d)) + (x) + (t);   \
  (a) = RotateLeft((a), (s)) + (b)

// Reads a file in blocks this large: small blocks cost more in system calls than in hashing.
constexpr uint32_t kFileBlock = 64 * 1024;

}  // namespace

CMD5::~CMD5() = default;

// These are the starting values of RFC 1321. The buffer is zeroed so that nothing of an earlier
// message lingers.
void CMD5::Init() {
  state_[0] = 0x67452301u;
  state_[1] = 0xEFCDAB89u;
  state_[2] = 0x98BADCFEu;
  state_[3] = 0x10325476u;
  bitCount_ = 0;
  std::memset(buffer_, 0, sizeof buffer_);
}

// Hashes count consecutive 64-byte blocks, keeping the chaining values in locals and storing them
// back once at the end.
void CMD5::Transform(const uint8_t* blocks, size_t count) {
  uint32_t a0 = state_[0], b0 = state_[1], c0 = state_[2], d0 = state_[3];
  for (; count > 0; --count, blocks += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian(blocks + i * 4);
    uint32_t a = a0, b = b0, c = c0, d = d0;

    // Round one takes the message words in order, with shifts of 7, 12, 17 and 22, and the roles
    // of a, b, c and d rotate at each step.
    MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

    // Round two takes the words 1, 6, 11, 0 and so on, each one five past the last, modulo 16.
    MD5_STEP(MD5_G, a, b, c, d, x[1], 0xf61e2562, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[6], 0xc040b340, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[11], 0x265e5a51, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20);
    MD5_STEP(MD5_G, a, b, c, d, x[5], 0xd62f105d, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[10], 0x02441453, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20);
    MD5_STEP(MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[14], 0xc33707d6, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[8], 0x455a14ed, 20);
    MD5_STEP(MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[7], 0x676f02d9, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20);

    // Round three starts at word 5 and steps by three, modulo 16.
    MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

    // Round four starts at word 0 and steps by seven, modulo 16.
    MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

    a0 += a;
    b0 += b;
    c0 += c;
    d0 += d;
  }
  state_[0] = a0;
  state_[1] = b0;
  state_[2] = c0;
  state_[3] = d0;
}

void CMD5::Update(const void* bytes, size_t count) {
  const auto* in = static_cast<const uint8_t*>(bytes);
  // Counts the bytes already waiting in the buffer, taken before this call's bytes are added; for
  // example, after 70 bytes it gives 6.
  size_t used = static_cast<size_t>((bitCount_ >> 3) & 63);
  // The length is kept in bits and wraps modulo 2^64, which is how MD5 defines the message length.
  bitCount_ += static_cast<uint64_t>(count) << 3;
  if (used > 0) {
    // For example, with 60 bytes waiting and 10 given, 4 bytes complete the block, which is
    // hashed, and the other 6 go on to the code below.
    const size_t take = count < 64 - used ? count : 64 - used;
    std::memcpy(buffer_ + used, in, take);
    used += take;
    in += take;
    count -= take;
    // The buffer is still short of a full block, so everything given is now held in it.
    if (used < 64) return;
    Transform(buffer_, 1);
  }
  // Whole blocks straight from the caller's bytes, without copying them through the buffer.
  if (count >= 64) {
    Transform(in, count / 64);
    in += count & ~size_t{63};
    count &= 63;
  }
  // The tail, which is under 64 bytes, waits at the start of the now empty buffer.
  if (count > 0) std::memcpy(buffer_, in, count);
}

void CMD5::Final(uint8_t digest[16]) {
  uint8_t length[8];
  // The length is captured before padding, because the padding Updates raise bitCount_. It is
  // stored least-significant byte first.
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bitCount_ >> (8 * i));
  static const uint8_t kPadding[64] = {0x80};
  const size_t used = static_cast<size_t>((bitCount_ >> 3) & 63);
  // Pads to 56 bytes past a block boundary: 55 waiting bytes give a 1-byte pad, and 56 give a
  // 64-byte pad, a whole extra block. The 8 length bytes then end the last block exactly.
  Update(kPadding, used < 56 ? 56 - used : 120 - used);
  Update(length, 8);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) digest[i * 4 + j] = static_cast<uint8_t>(state_[i] >> (8 * j));
  }
  // Nothing of the message stays behind in the object.
  std::memset(state_, 0, sizeof state_);
  std::memset(buffer_, 0, sizeof buffer_);
  bitCount_ = 0;
}

bool CMD5::GetFileMD5(std::u16string_view path, std::u16string& digest) {
  platform::File file;
  // Sharing read only: a file someone is still writing gives no digest rather than a wrong one.
  if (!file.Open(path, platform::FileAccess::Read, platform::FileShare::Read,
                 platform::FileDisposition::OpenExisting)) {
    return false;
  }
  std::vector<uint8_t> block(kFileBlock);
  // Resets the context, so an object left partway through a message can be reused here.
  Init();
  for (;;) {
    uint32_t read = 0;
    if (!file.Read(block.data(), kFileBlock, &read)) return false;
    if (read == 0) break;
    Update(block.data(), read);
  }
  file.Close();
  uint8_t bytes[16];
  Final(bytes);
  digest = DigestToHex(bytes);
  return true;
}

std::u16string DigestToHex(const uint8_t digest[16]) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  // Each byte becomes two digits, high nibble first, so 0x3A gives 3A.
  std::u16string text(32, u'0');
  for (int i = 0; i < 16; ++i) {
    text[i * 2] = kHex[digest[i] >> 4];
    text[i * 2 + 1] = kHex[digest[i] & 15];
  }
  return text;
}
