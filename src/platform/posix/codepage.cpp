// POSIX backend: this file may hold only POSIX code.
#include "platform/codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <bit>
#include <cerrno>
#include <string>

namespace platform {
namespace {

// Pairs a numeric code page with the converter name iconv knows it by. Several numbers may share
// one name: 50220, 50221 and 50222 all map to ISO-2022-JP.
struct CodePageName {
  uint32_t codePage;
  const char* iconvName;
};

// The system's code-page numbers and the converter names that stand for them. Code pages
// without a converter here (some Mac, ISCII and teletext pages) are left out and reported as
// unsupported.
constexpr CodePageName kCodePages[] = {
    {154, "PT154"},        {437, "CP437"},         {708, "ISO-8859-6"},   {737, "CP737"},
    {775, "CP775"},        {850, "CP850"},         {852, "CP852"},        {855, "CP855"},
    {857, "CP857"},        {858, "CP858"},         {860, "CP860"},        {861, "CP861"},
    {862, "CP862"},        {863, "CP863"},         {864, "CP864"},        {865, "CP865"},
    {866, "CP866"},        {869, "CP869"},         {874, "CP874"},        {932, "CP932"},
    {936, "CP936"},        {949, "CP949"},         {950, "CP950"},        {1125, "CP1125"},
    {1133, "CP1133"},      {1200, "UTF-16LE"},     {1201, "UTF-16BE"},    {1250, "CP1250"},
    {1251, "CP1251"},      {1252, "CP1252"},       {1253, "CP1253"},      {1254, "CP1254"},
    {1255, "CP1255"},      {1256, "CP1256"},       {1257, "CP1257"},      {1258, "CP1258"},
    {1361, "JOHAB"},       {10000, "MACINTOSH"},   {10007, "MAC-CYRILLIC"},
    {10017, "MACUKRAINIAN"}, {10029, "MAC-CENTRALEUROPE"}, {10079, "MACIS"},
    {12000, "UTF-32LE"},   {12001, "UTF-32BE"},    {20127, "ASCII"},      {20866, "KOI8-R"},
    {20932, "EUC-JP"},     {21866, "KOI8-U"},      {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"}, {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"}, {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"}, {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"}, {38598, "ISO-8859-8"}, {50220, "ISO-2022-JP"},
    {50221, "ISO-2022-JP"}, {50222, "ISO-2022-JP"}, {50225, "ISO-2022-KR"}, {51932, "EUC-JP"},
    {51936, "EUC-CN"},     {51949, "EUC-KR"},      {54936, "GB18030"},    {65000, "UTF-7"},
    {65001, "UTF-8"},
};

// Reads the codeset of the LC_CTYPE locale taken from the environment (the empty locale name)
// through a private locale object, so the process-wide locale is left untouched. Falls back to
// "ASCII" when the locale cannot be created or reports an empty codeset.
std::string LocaleCodeset() {
  std::string name = "ASCII";
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc) {
    const char* codeset = nl_langinfo_l(CODESET, loc);
    if (codeset && *codeset) name = codeset;
    freelocale(loc);
  }
  return name;
}

// Code page 0 stands for the current locale's codeset. Numbers not in the table give empty text,
// which callers treat as unsupported.
std::string IconvName(uint32_t codePage) {
  if (codePage == 0) return LocaleCodeset();
  for (const auto& entry : kCodePages)
    if (entry.codePage == codePage) return entry.iconvName;
  return {};
}

// The wide side of every conversion is UTF-16 in the machine's own byte order, so the units iconv
// writes can be read directly as char16_t.
const char* WideName() {
  return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

}  // namespace

// A code page counts as supported only when it has a name and iconv can open a converter from it
// to UTF-16. The converter is closed at once.
bool IsCodePageSupported(uint32_t codePage) {
  std::string name = IconvName(codePage);
  if (name.empty()) return false;
  iconv_t cd = iconv_open(WideName(), name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

// Returns the number of UTF-16 units produced, or -1 when no converter exists. With out null,
// nothing is stored: the input is converted into a 512-unit scratch buffer again and again just to
// count, so a caller can size a buffer first. With out set, conversion stops once capacity units
// are written.
int64_t MultiByteToWide(uint32_t codePage, std::string_view bytes, char16_t* out,
                        size_t capacity) {
  std::string name = IconvName(codePage);
  if (name.empty()) return -1;
  iconv_t cd = iconv_open(WideName(), name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return -1;

  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  int64_t total = 0;
  char16_t scratch[512];
  for (;;) {
    char16_t* target = out ? out + total : scratch;
    size_t room = out ? capacity - static_cast<size_t>(total) : sizeof(scratch) / 2;
    if (room == 0) break;
    char* outPtr = reinterpret_cast<char*>(target);
    size_t outLeft = room * 2;
    // When no input is left, a null input pointer asks iconv to flush pending shift state. Empty
    // input goes straight to this flush and returns 0.
    size_t rc = iconv(cd, inLeft ? &in : nullptr, &inLeft, &outPtr, &outLeft);
    // Units written are the room minus the units left unused. With 512 units of room and 24 bytes
    // left over, 500 are added.
    total += static_cast<int64_t>(room - outLeft / 2);
    if (rc != static_cast<size_t>(-1)) {
      if (inLeft == 0) break;
      continue;
    }
    // Output is full. In counting mode the scratch buffer is simply reused for the next chunk.
    if (errno == E2BIG) {
      if (out) break;  // the caller's room is full
      continue;
    }
    // An invalid or cut-off sequence: one replacement character, then the next byte.
    if (errno != EILSEQ && errno != EINVAL) break;
    // The replacement character counts as one unit even when only counting.
    if (out) {
      if (static_cast<size_t>(total) >= capacity) break;
      out[total] = u'\uFFFD';
    }
    ++total;
    ++in;
    --inLeft;
    // Resets the converter's shift state so the byte after the skipped one starts from a clean
    // state.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (inLeft == 0) break;
  }
  iconv_close(cd);
  return total;
}

}  // namespace platform
