// Script values as the host keeps them, and their byte form inside a descriptor handle.
#pragma once

#include "QuoSDK.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quo::host {

struct ScriptItem {
  DescriptorKeyID key = 0;
  DescriptorTypeID type = QUO_TYPE_INTEGER;  // QUO_TYPE_INTEGER or QUO_TYPE_TEXT
  int32_t integer = 0;
  std::string text;
  bool operator==(const ScriptItem&) const = default;
};
using Descriptor = std::vector<ScriptItem>;

std::vector<uint8_t> encodeDescriptor(const Descriptor& d);
// Nothing when the bytes are not a whole, well-formed descriptor.
std::optional<Descriptor> decodeDescriptor(const uint8_t* bytes, size_t size);

// "0003" <-> its four-character key; nothing unless exactly four bytes.
std::optional<DescriptorKeyID> keyFromString(const std::string& s);
std::string keyToString(DescriptorKeyID key);

}  // namespace quo::host
