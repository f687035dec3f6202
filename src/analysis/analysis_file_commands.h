#pragma once
// The commands "Save analisi" (14, F2) and "Load analisi" (13): the file
// dialogs, the message boxes and the redraw of the panes around the reader and
// writer of analysis files.

constexpr const char* ANALYSIS_EXTENSION = "SPE";

// Asks for a name and writes the current analysis under it; a save that fails
// shows " Errore DOS " and leaves any old file as it was.
void saveAnalysisFile();
// Asks for a name, reads the file and redraws the three panes.
void loadAnalysisFile();
