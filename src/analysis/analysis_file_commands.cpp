#include "analysis/analysis_file_commands.h"

#include <string>

#include "core/analysis_file.h"
#include "forms/file_dialogs.h"
#include "platform/dos_files.h"
#include "state/app_state.h"
#include "ui/message_box.h"
#include "ui/text_cells.h"
#include "views/harmonics_table.h"
#include "views/signal_plot.h"
#include "views/spectrum_chart.h"

void saveAnalysisFile() {
    const std::string kept = app.analysisFileName;
    if (!saveFileDialog(app.analysisFileName, ANALYSIS_EXTENSION)) {
        app.analysisFileName = kept;
        return;
    }
    // A name that still holds wildcards (a list left with Esc) names no file
    // that can be created, as DOS refused to create it.
    const bool wildcard = app.analysisFileName.find_first_of("*?") != std::string::npos;
    if (wildcard || !pc::replaceFileAtomically(app.analysisFileName, writeAnalysisFile(app)))
        messageBox(" Errore DOS ");
}

void loadAnalysisFile() {
    const std::string kept = app.analysisFileName;
    const bool chosen = loadFileDialog(app.analysisFileName, ANALYSIS_EXTENSION);
    // A typed name that matches no file goes on too: opening it then fails
    // with " Errore DOS ", as the user should see.
    const bool goOn = (chosen || lastSearchCode() == pc::DOS_NO_MORE_FILES) && lastKey != KEY_ESC;
    if (!goOn) {
        app.analysisFileName = kept;
        return;
    }
    std::string bytes;
    if (!pc::readFileBytes(app.analysisFileName, bytes)) {
        messageBox(" Errore DOS ");
        return;
    }
    AnalysisRecord record;
    const AnalysisReadResult result = readAnalysisFile(bytes, record);
    if (result == AnalysisReadResult::Refused) {
        messageBox(analysisReadMessage(result));
        return;
    }
    applyAnalysisRecord(record, app);
    drawSignalPlot();
    drawSpectrumChart();
    drawTablePane();
    // A half-read analysis must never pass for a whole one.
    if (result == AnalysisReadResult::Damaged) messageBox(analysisReadMessage(result));
}
