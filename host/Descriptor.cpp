/*
 * Turns script items into bytes and back. The form is big-endian: a count, then key, type and
 * value for each item, where the value is the integer itself or a text length followed by the
 * text. decodeDescriptor() accepts exactly this form and refuses anything cut short, left over or
 * of another type.
 */
#include "Descriptor.h"


namespace quo::host {
namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// Reads from a bounded span; every read checks what is left.
struct Reader {
  const uint8_t* p;
  size_t left;
  bool get32(uint32_t& v) {
    // A failed read leaves the position and v as they were.
    if (left < 4) return false;
    v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    p += 4;
    left -= 4;
    return true;
  }
};

}  // namespace

std::vector<uint8_t> encodeDescriptor(const Descriptor& d) {
  std::vector<uint8_t> out;
  put32(out, uint32_t(d.size()));
  for (const ScriptItem& item : d) {
    put32(out, item.key);
    put32(out, item.type);
    if (item.type == QUO_TYPE_TEXT) {
      put32(out, uint32_t(item.text.size()));
      out.insert(out.end(), item.text.begin(), item.text.end());
    } else {
      put32(out, uint32_t(item.integer));
    }
  }
  return out;
}

std::optional<Descriptor> decodeDescriptor(const uint8_t* bytes, size_t size) {
  Reader r{bytes, bytes ? size : 0};
  uint32_t count = 0;
  // An item takes at least 12 bytes, so a count the data cannot hold is refused before reserve()
  // allocates for it.
  if (!r.get32(count) || count > r.left / 12) return std::nullopt;
  Descriptor d;
  d.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    ScriptItem item;
    uint32_t value = 0;
    if (!r.get32(item.key) || !r.get32(item.type) || !r.get32(value)) return std::nullopt;
    if (item.type == QUO_TYPE_TEXT) {
      // Checked before assign(), which would otherwise read past the span.
      if (value > r.left) return std::nullopt;
      item.text.assign(reinterpret_cast<const char*>(r.p), value);
      r.p += value;
      r.left -= value;
    } else if (item.type == QUO_TYPE_INTEGER) {
      item.integer = int32_t(value);
    } else {
      return std::nullopt;
    }
    d.push_back(std::move(item));
  }
  if (r.left != 0) return std::nullopt;
  return d;
}

std::optional<DescriptorKeyID> keyFromString(const std::string& s) {
  if (s.size() != 4) return std::nullopt;
  return QUO_FOURCC(s[0], s[1], s[2], s[3]);
}

std::string keyToString(DescriptorKeyID key) {
  std::string s(4, ' ');
  // The top byte comes first: 0x30303033 gives "0003".
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char(key >> (24 - 8 * i));
  return s;
}

}  // namespace quo::host
