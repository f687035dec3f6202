#include "print/printer_channel.h"

#include "platform/printer_port.h"

void openPrinterChannel() { pc::openPrinterPort(); }

void printerWrite(std::string_view bytes) { pc::printerPortWrite(bytes); }

bool takePrinterError() { return pc::takePrinterPortError(); }

void endPrintout() { pc::endPrinterPortPrintout(); }
