// A language's string table: one entry a line, "key" = "value";, with \n, \" and \\ escapes.
#pragma once

#include <map>
#include <string>

// Reads the table's raw bytes; a missing or unreadable file gives an empty table.
std::map<std::string, std::string> readStringTable(const std::string& path);
std::map<std::string, std::string> parseStringTable(const std::string& text);
