#include "print/print_report.h"

#include "core/report.h"
#include "print/printer_channel.h"
#include "state/app_state.h"
#include "ui/menus.h"
#include "ui/message_box.h"

void printReport() {
    do {
        for (;;) {
            printerWrite(REPORT_START);
            if (!takePrinterError()) break;
            messageBox(PRINTER_ERROR_TEXT);
            if (currentCommand == MSG_EXIT) {
                endPrintout();
                return;
            }
        }
        printerWrite(reportBody(app, app.analysisFileName));
        endPrintout();
    } while (retryFailedPrintout());
}
