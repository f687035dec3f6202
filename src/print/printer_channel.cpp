#include "print/printer_channel.h"

#include "platform/printer_port.h"
#include "ui/menus.h"
#include "ui/message_box.h"

void openPrinterChannel() { pc::openPrinterPort(); }

void printerWrite(std::string_view bytes) { pc::printerPortWrite(bytes); }

bool takePrinterError() { return pc::takePrinterPortError(); }

void endPrintout() { pc::endPrinterPortPrintout(); }

bool retryFailedPrintout() {
    // A command's exit status is part of its printout: the check waits
    // (bounded) for the command to end.
    if (!takePrinterError()) return false;
    messageBox(PRINTER_ERROR_TEXT);
    return currentCommand == MSG_RETRY;
}
