// The two functions every deliverable gives the framework's entry point.
#include <new>

#include "GrisoldePlugin.h"

QuoPlugin* AllocatePlugin() { return new (std::nothrow) GrisoldePlugin(); }

void About() {
  static const QuoAboutInfo info{"GRAbout", kGrisoldeTitle,
                                 "Quillon Grisolde 1.11|Photo Effects Plugin|Black and white conversion for photographs"};
  QuoDialog::ShowAboutDlg(info);
}
