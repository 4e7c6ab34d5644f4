/*
 * Expands printf-style directives in UTF-16 text against a list of FormatArg values. FormatArgs
 * scans the format and copies plain text. It parses each directive's flags, width and size prefix
 * into a Directive, then passes that with the next argument to Expand. Expand converts the value
 * with Digits and pads it with AppendPadded. Arguments are taken in order, one per recognised
 * conversion, even when Expand writes nothing for a kind mismatch. Unknown conversions, and a '%'
 * whose prefix runs to the end, are copied as written and take no argument.
 */
#include "support/format.h"

namespace {

struct Directive {
  bool leftAlign = false;
  bool zeroPad = false;
  size_t width = 0;
  bool wide64 = false;  // I64, ll: the value keeps 64 bits; otherwise it is cut to 32
  char16_t conversion = 0;
};

// A body at least as long as the width is never cut. Left alignment wins over the '0' flag, and
// the '0' flag is ignored for text and characters, where numeric is false.
void AppendPadded(std::u16string& out, std::u16string_view body, const Directive& d,
                  bool numeric) {
  if (body.size() >= d.width) {
    out.append(body);
    return;
  }
  const size_t pad = d.width - body.size();
  if (d.leftAlign) {
    out.append(body);
    out.append(pad, u' ');
  } else if (d.zeroPad && numeric) {
    // Zeros go after a sign, as the C library puts them.
    size_t signLength = (!body.empty() && body[0] == u'-') ? 1 : 0;
    // For "-42" with width 5 the pad is 2, giving "-0042".
    out.append(body.substr(0, signLength));
    out.append(pad, u'0');
    out.append(body.substr(signLength));
  } else {
    out.append(pad, u' ');
    out.append(body);
  }
}

// Digits are produced least significant first, then reversed. The do-while makes zero give "0",
// and 32 units hold the 20 decimal digits of any 64-bit value.
std::u16string Digits(uint64_t value, unsigned base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char16_t buffer[32];
  size_t n = 0;
  do {
    buffer[n++] = static_cast<char16_t>(digits[value % base]);
    value /= base;
  } while (value != 0);
  std::u16string text;
  text.reserve(n + 1);
  while (n > 0) text += buffer[--n];
  return text;
}

void Expand(std::u16string& out, const Directive& d, const FormatArg* arg) {
  if (arg == nullptr) return;
  switch (d.conversion) {
    case u's':
      if (arg->kind() == FormatArg::Kind::Text) AppendPadded(out, arg->text(), d, false);
      return;
    case u'c':
      if (arg->kind() != FormatArg::Kind::Text) {
        // Only the low 16 bits of the number are kept, as one UTF-16 unit.
        const char16_t c = static_cast<char16_t>(arg->asUnsigned());
        AppendPadded(out, std::u16string_view(&c, 1), d, false);
      }
      return;
    case u'd':
    case u'i': {
      if (arg->kind() == FormatArg::Kind::Text) return;
      int64_t v = arg->asSigned();
      // Without I64 or ll the value is cut to 32 bits and read as signed, so an unsigned
      // 0xFFFFFFFF prints as -1.
      if (!d.wide64) v = static_cast<int32_t>(v);
      std::u16string body;
      if (v < 0) body += u'-';
      // Negating in unsigned arithmetic keeps the magnitude of the most negative 64-bit value
      // representable.
      body += Digits(v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), 10, false);
      AppendPadded(out, body, d, true);
      return;
    }
    case u'u':
    case u'x':
    case u'X': {
      if (arg->kind() == FormatArg::Kind::Text) return;
      uint64_t v = arg->asUnsigned();
      if (!d.wide64) v = static_cast<uint32_t>(v);
      const unsigned base = d.conversion == u'u' ? 10 : 16;
      AppendPadded(out, Digits(v, base, d.conversion == u'X'), d, true);
      return;
    }
    default:
      return;
  }
}

}  // namespace

std::u16string FormatArgs(std::u16string_view format, std::initializer_list<FormatArg> args) {
  std::u16string out;
  out.reserve(format.size() + 16 * args.size());
  const FormatArg* next = args.begin();
  size_t i = 0;
  while (i < format.size()) {
    const char16_t c = format[i++];
    if (c != u'%') {
      out += c;
      continue;
    }
    if (i < format.size() && format[i] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    Directive d;
    const size_t start = i - 1;
    // Flags may repeat in any order, and a '0' seen here is a flag, not part of the width.
    for (; i < format.size() && (format[i] == u'-' || format[i] == u'0'); ++i) {
      (format[i] == u'-' ? d.leftAlign : d.zeroPad) = true;
    }
    for (; i < format.size() && format[i] >= u'0' && format[i] <= u'9'; ++i) {
      d.width = d.width * 10 + (format[i] - u'0');
    }
    // Only I64 and ll keep 64 bits; I32, l and h all leave the value cut to 32 bits.
    if (format.substr(i, 3) == u"I64") {
      d.wide64 = true;
      i += 3;
    } else if (format.substr(i, 3) == u"I32") {
      i += 3;
    } else if (format.substr(i, 2) == u"ll") {
      d.wide64 = true;
      i += 2;
    } else {
      while (i < format.size() && (format[i] == u'l' || format[i] == u'h')) ++i;
    }
    if (i >= format.size()) {
      out.append(format.substr(start));  // a lone '%' at the end stands as written
      break;
    }
    d.conversion = format[i++];
    switch (d.conversion) {
      case u's': case u'c': case u'd': case u'i': case u'u': case u'x': case u'X':
        // When the arguments have run out, Expand gets null and the directive expands to nothing.
        Expand(out, d, next != args.end() ? next : nullptr);
        if (next != args.end()) ++next;
        break;
      default:
        // A directive such as "%5f" is copied whole, flags and width included.
        out.append(format.substr(start, i - start));  // not a directive we know: keep it
        break;
    }
  }
  return out;
}
