// The two functions every deliverable gives the framework's entry point.
#include <new>

#include "OrvalisPlugin.h"

QuoPlugin* AllocatePlugin() { return new (std::nothrow) OrvalisPlugin(); }

void About() {
  static const QuoAboutInfo info{"OVAbout", kOrvalisTitle,
                                 "Quillon Orvalis 1.11|Photo Correction Plugin|Lighting and exposure correction"};
  QuoDialog::ShowAboutDlg(info);
}
