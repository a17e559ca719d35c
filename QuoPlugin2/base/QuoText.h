// String and file-name utilities shared by the filters. Strings are zero-terminated 8-bit text;
// every function that writes takes the destination's capacity where the caller's buffer is not
// known to be large enough, and never writes past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

unsigned char* c2pstr2(const char* c, unsigned char* p);
char* p2cstr2(const unsigned char* p, char* c);
int MyFindLast(const char* s, char ch);
void RemoveEOL(char* s);
char* itoa(int value, char* buffer, int base);
void ReplaceOneCRs(char* out, const char* in, size_t outSize);
void ReplaceBSlashes(char* out, const char* in, size_t outSize);
const char* stripEllipsis(const char* s);
const char* appendEllipsis(const char* s);
void GetDelimitedStringItem(const char* list, int i, char delimiter, char* out, size_t outSize);
void stripEndSpaces(char* s);
void keepFirstWord(char* s);
void toLowerCase(char* s);
int retrieveFilename(const char* path, char* out, size_t outSize);
int retrieveFolder(const char* path, char* out, size_t outSize);
// The part of an image title after its last '/' or '\' (the whole title without either).
std::string quoTitleName(std::string_view title);
char* retrieveFilenameNoExt(const char* path, char* out, size_t outSize);
bool isValidFilename(const char* s);
int convertToFilename(char* s);
void CommaSeparateNumber(char* out, int64_t n, size_t outSize);

// Opens an address in the default browser, or a document with its default application;
// 0 on success, -1 when nothing could open it.
int LaunchURL(const char* url);
int OpenDocument(const char* path);

// Bounded copy and append: false (and an untouched or empty destination) when the result would
// not fit, so a path is never silently cut.
bool quoCopy(char* out, size_t outSize, const char* in);
bool quoAppend(char* out, size_t outSize, const char* in);
bool quoJoin(char* out, size_t outSize, const char* a, const char* b, const char* c = "");
// A display text into a caller's buffer of size bytes, cut to fit (names, menu items).
void quoCopyText(char* out, size_t size, std::string_view text);
