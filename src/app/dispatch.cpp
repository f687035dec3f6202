#include "app/dispatch.h"

#include "analysis/analyse_signal.h"
#include "analysis/analysis_file_commands.h"
#include "analysis/load_signal_file.h"
#include "analysis/reconstruction.h"
#include "state/app_state.h"
#include "ui/commands.h"
#include "app/title_editor.h"
#include "app/settings_forms.h"
#include "link/scope_transfer.h"
#include "link/sigrok_transfer.h"
#include "platform/exit_path.h"
#include "platform/graphics.h"
#include "print/print_pane.h"
#include "print/print_report.h"
#include "ui/menus.h"
#include "ui/text_cells.h"
#include "views/harmonics_table.h"
#include "views/spectrum_cursor.h"
#include "views/zoom.h"

void dispatch() {
    switch (currentCommand) {
        case CMD_EXIT:
            // Nothing asked, nothing saved: every device closed, code 0.
            pc::exitNow(pc::EXIT_CODE_OK);
        case CMD_HARMONICS_FORM:
            runSettingsForm(harmonicsForm());
            break;
        case CMD_OPTIONS_FORM:
            runSettingsForm(optionsForm());
            break;
        case CMD_CHANNELS_FORM:
            runSettingsForm(channelsForm());
            break;
        case CMD_LOAD_SIGNAL:
            loadSignalFile();
            break;
        case CMD_ANALYSE:
            analyseSignal();
            break;
        case CMD_PRINT_REPORT:
            printReport();
            break;
        case CMD_PRINT_SPECTRUM:
            printSpectrumPane();
            break;
        case CMD_PRINT_SIGNAL:
            printSignalPane();
            break;
        case CMD_RECONSTRUCT:
            reconstruct();
            break;
        case CMD_ZOOM_SPECTRUM:
            zoomSpectrum();
            break;
        case CMD_ZOOM_SIGNAL:
            zoomSignal();
            break;
        case CMD_ZOOM_DATA:
            zoomData();
            break;
        case CMD_CURSOR:
            toggleSpectrumCursor();
            break;
        case CMD_LOAD_ANALYSIS:
            loadAnalysisFile();
            break;
        case CMD_SAVE_ANALYSIS:
            saveAnalysisFile();
            break;
        case CMD_LOAD_SCOPE:
            if (const auto scope = scopeFromEnvironment()) {
                transferFromSigrok(*scope);
            } else {
                transferFromScope();
            }
            break;
        case CMD_EDIT_TITLE:
            editTitle();
            break;
        case CMD_CLEAR_MARKS:
            app.marked.fill(false);
            drawTableRows();  // nothing to redraw before the pane is first drawn
            break;
        default:
            // 0, 3, 5, 6, the message box answers and every command whose
            // feature is not part of this build do nothing.
            break;
    }
    currentCommand = CMD_NONE;
    drawStatusLine(app.statusLine);
}

void handleMainKey() {
    if (menuKey(app.menuBar)) dispatch();
    if (currentCommand != CMD_NONE) dispatch();
    handleTableKey();
}

void runMainLoop() {
    for (;;) {
        if (pollKey()) handleMainKey();
    }
}

