/*
 * Opens addresses and documents through ak, refusing null or empty text first, and returns 0 or
 * -1; OpenManual builds on this with a file from rsrcFolder.
 */
#include "AkView.h"
#include "QuoPlugin.h"
#include "QuoText.h"

int LaunchURL(const char* url) { return url && *url && ak::openUrl(url) ? 0 : -1; }

int OpenDocument(const char* path) { return path && *path && ak::openLocalFile(path) ? 0 : -1; }

bool QuoPlugin::OpenManual(const char* fileName, bool reportFailure) {
  char path[512];
  if (!rsrcFolder[0] || !quoJoin(path, sizeof path, rsrcFolder, fileName)) return false;
  if (OpenDocument(path) == 0) return true;
  if (reportFailure) ErrorOk("Could not open the manual\n%s", path);
  return false;
}
