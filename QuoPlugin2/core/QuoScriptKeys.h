// Keys of the host's scripting descriptor and the text slots of the extended build.
#pragma once

#include "QuoSDK.h"

#include <cstddef>

// Control values travel under their index written with four decimal digits ("0005").
DescriptorKeyID ScriptControlKey(int n);
// The index of a key of four decimal digits below count, else -1.
int ScriptControlOfKey(DescriptorKeyID key, int count);

// The extended build's recording also holds the image size and 26 text slots of 256 bytes,
// each a zero-terminated text of at most 255 characters.
inline constexpr int kScriptTextSlots = 26;
inline constexpr int kScriptTextBytes = 256;
inline constexpr int kScriptVersion = 100;
inline constexpr DescriptorKeyID kScriptKeyVersion = QUO_FOURCC('x', 'v', 'e', 'r');
inline constexpr DescriptorKeyID kScriptKeyWidth = QUO_FOURCC('x', 'w', 'i', 'd');
inline constexpr DescriptorKeyID kScriptKeyHeight = QUO_FOURCC('x', 'h', 'e', 'i');

// Text keys "t0du": slot b + u with b = 0, 7, 16, 25 for d = 0..3, so "t000".."t006",
// "t010".."t018", "t020".."t028" and "t030"; -1 for any other key.
int ScriptTextSlotOfKey(DescriptorKeyID key);
DescriptorKeyID ScriptTextKey(int slot);

// Integers followed by commas ("12,0,255,"), as the filters store tables in a slot.
// Reads at most capacity values into out and returns how many were read; *cut is set when the
// text held more values than fit (the rest are dropped). A value that is no number ends the read.
int ScriptTextToInts(const char* text, int* out, int capacity, bool* cut);
// Makes a slot of kScriptTextBytes end within itself: a text without its end is cut after its
// last whole value (its last comma). True when it had to be cut.
bool ScriptTextBound(char* slot);
// Writes the values into a slot of kScriptTextBytes; a list that would not fit is cut after
// the last whole value. Returns how many values were written.
int ScriptIntsToText(const int* values, int count, char* slot);
