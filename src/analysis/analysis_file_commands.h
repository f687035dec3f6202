#pragma once
// The commands "Save analisi" (14, F2) and "Load analisi" (13): the file
// dialogs, the message boxes and the redraw of the panes around the reader and
// writer of analysis files.

constexpr const char* ANALYSIS_EXTENSION = "SPE";
// A save whose file is in place but whose directory could not be synced.
constexpr const char* ANALYSIS_SAVED_NOT_SYNCED = " File salvato, disco non sincronizzato ";

// Asks for a name and writes the current analysis under it; a save that fails
// shows " Errore DOS " and leaves any old file as it was. A link under the
// name is replaced by the file, never written through.
void saveAnalysisFile();
// Asks for a name, reads the file and redraws the three panes.
void loadAnalysisFile();
