#pragma once
// The printer channel LPT1 that the report and the hard copies write to, and
// the message both show when it reports an error. The channel is the
// platform's printer port: every byte reaches the printer unchanged.
#include <string_view>

constexpr std::string_view PRINTER_ERROR_TEXT = "Errore di comunicazione con la stampante";

// Start-up step: LPT1 opened for raw output. A printer that cannot be opened
// is not fatal; the first print reports it.
void openPrinterChannel();
// Bytes of the current printout; dropped while the error state is set.
void printerWrite(std::string_view bytes);
// Takes the error state: returns it and clears it.
bool takePrinterError();
// The printout is complete (a pipe's command gets the end of its input).
void endPrintout();
// After endPrintout: the printout's own outcome, told while the user still
// knows which printout it was. Takes the error state; on an error shows the
// printer's box. True when the box was closed with Retry: print it again.
bool retryFailedPrintout();
