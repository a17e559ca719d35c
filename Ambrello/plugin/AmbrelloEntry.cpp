// The two functions every deliverable gives the framework's entry point.
#include <new>

#include "AmbrelloPlugin.h"

QuoPlugin* AllocatePlugin() { return new (std::nothrow) AmbrelloPlugin(); }

void About() { showAmbrelloAbout(); }
