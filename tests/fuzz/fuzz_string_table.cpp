// Language tables: any bytes give a table (possibly empty), never a read outside the text.
#include "QuoStringTable.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto table = parseStringTable(std::string(reinterpret_cast<const char*>(data), size));
  size_t total = 0;
  for (const auto& [key, value] : table) total += key.size() + value.size();
  // Unescaping only ever shortens the text.
  return total > size ? __builtin_trap(), 0 : 0;
}
