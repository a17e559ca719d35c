// The about window "AMAbout": the filter's name, version and what it does, closed with OK,
// Return, Enter, Escape or the close box.
#include "AmbrelloPlugin.h"

const QuoAboutInfo kAmbrelloAbout{
    "AMAbout", "About Ambrello",
    "Ambrello 1.11|Colour styling for photographs|619 looks of films, filters, papers and frames,|"
    "refined with curves, selective colour and masks.|Quillon"};

void showAmbrelloAbout() { QuoDialog::ShowAboutDlg(kAmbrelloAbout); }
