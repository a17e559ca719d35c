// The two functions every deliverable gives the framework's entry point.
#include <new>

#include "TenebrixPlugin.h"

QuoPlugin* AllocatePlugin() { return new (std::nothrow) TenebrixPlugin(); }

void About() {
  static const QuoAboutInfo info{"TXAbout", kTenebrixTitle,
                                 "Quillon Tenebrix 1.11|Photo Effects Plugin|Contrast enhancement for photographs"};
  QuoDialog::ShowAboutDlg(info);
}
