// The two functions every deliverable gives the framework's entry point.
#include <new>

#include "DunellePlugin.h"

QuoPlugin* AllocatePlugin() { return new (std::nothrow) DunellePlugin(); }

void About() {
  static const QuoAboutInfo info{"DNAbout", kDunelleTitle,
                                 "Quillon Dunelle 2.11|Photo Correction Plugin|Colour cast removal for photographs"};
  QuoDialog::ShowAboutDlg(info);
}
