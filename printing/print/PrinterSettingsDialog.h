// "Printer Settings": Qt's page set-up dialog over the current printer (paper, orientation), with
// the queue's own choices beside it (two-sided printing, colour, resolution up to 600 dpi).
#pragma once

#include <functional>

class QWidget;
class QDialog;

namespace vistrel::printing {

class TPrinterSetup;

// Runs the dialog for the setup's current printer; a confirmed one becomes its settings and is
// saved. False when cancelled. beforeExec, when given, sees the dialog just before it runs (tests
// and screenshots answer it there).
bool ExecutePrinterSettings(QWidget* parent, TPrinterSetup& setup,
                            const std::function<void(QDialog&)>& beforeExec = {});

}  // namespace vistrel::printing
