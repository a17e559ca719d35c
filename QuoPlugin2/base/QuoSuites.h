// The host suites held for the plug-in: the basic suite of the current PluginMain call and the
// UIHooks suite acquired through it on first use.
#pragma once

#include "QuoSDK.h"

void SetCurrentBasicSuite(QuoBasicSuite* basic);
QuoBasicSuite* CurrentBasicSuite();
// The UIHooks suite, acquired from the current call's basic suite when not held yet; none when
// neither exists.
const QuoUIHooksSuite* UIHooksSuite();
void PIUSuitesRelease();
