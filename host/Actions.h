// Actions files: a run's script values as JSON,
//   {"playInfo": 0, "descriptor": [["0003", 40], ["name", "text"]]}
// Without "playInfo" a replay shows no dialog.
#pragma once

#include "Descriptor.h"

#include <string>

namespace quo::host {

struct Actions {
  Descriptor values;
  int16_t playInfo = QUO_PLAY_DONT_DISPLAY;
};

bool readActions(const std::string& path, Actions& actions, std::string& error);
bool writeActions(const std::string& path, const Actions& actions, std::string& error);

}  // namespace quo::host
