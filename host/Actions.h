// Actions files: a run's script values as JSON, {"values": {"0003": 40, "abcd": "text"}}.
#pragma once

#include "Descriptor.h"

#include <string>

namespace quo::host {

bool readActions(const std::string& path, Descriptor& values, std::string& error);
bool writeActions(const std::string& path, const Descriptor& values, std::string& error);

}  // namespace quo::host
