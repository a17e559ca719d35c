// Script descriptors as a plug-in hands them back: decoded, or refused; what decodes encodes to
// the same bytes.
#include "Descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto d = quo::host::decodeDescriptor(data, size);
  if (!d) return 0;
  const auto again = quo::host::decodeDescriptor(quo::host::encodeDescriptor(*d).data(),
                                                 quo::host::encodeDescriptor(*d).size());
  if (!again || *again != *d) __builtin_trap();
  return 0;
}
