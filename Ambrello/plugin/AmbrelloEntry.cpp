// The two functions every deliverable gives the framework's entry point.
#include <new>

#include "AmbrelloPlugin.h"

QuoPlugin* AllocatePlugin() { return new (std::nothrow) AmbrelloPlugin(); }

void About() {
  static const QuoAboutInfo info{"AMAbout", kAmbrelloTitle, "Quillon Ambrello 1.11|Photo Effects Plugin|Colour styling for photographs"};
  QuoDialog::ShowAboutDlg(info);
}
