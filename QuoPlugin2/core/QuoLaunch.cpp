#include "AkView.h"
#include "QuoText.h"

int LaunchURL(const char* url) { return url && *url && ak::openUrl(url) ? 0 : -1; }

int OpenDocument(const char* path) { return path && *path && ak::openLocalFile(path) ? 0 : -1; }
