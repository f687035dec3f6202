#include "app/startup.h"

#include <new>

#include "state/app_state.h"
#include "ui/commands.h"
#include "app/title_editor.h"
#include "views/screen_layout.h"
#include "forms/file_dialogs.h"
#include "link/serial_driver.h"
#include "print/printer_channel.h"
#include "ui/message_box.h"
#include "ui/text_cells.h"

Menu* buildMenuTree() {
    Menu* bar = newMenu("~C~ursore", newMenuItem("", "", KEY_F6, CMD_CURSOR, nullptr), nullptr);
    bar = newMenu("R~i~pr.", newMenuItem("", "", KEY_F8, CMD_CLEAR_MARKS, nullptr), bar);
    bar = newMenu("~Z~oom",
                  newMenuItem("~S~egnale", "", 0, CMD_ZOOM_SIGNAL,
                              newMenuItem("~D~ati", "", 0, CMD_ZOOM_DATA,
                                          newMenuItem("S~p~ettro", "", 0, CMD_ZOOM_SPECTRUM, nullptr))),
                  bar);
    bar = newMenu("~S~tampe",
                  newMenuItem("~S~egnale", "", 0, CMD_PRINT_SIGNAL,
                              newMenuItem("~D~ati", "", 0, CMD_PRINT_REPORT,
                                          newMenuItem("S~p~ettro", "", 0, CMD_PRINT_SPECTRUM, nullptr))),
                  bar);
    bar = newMenu("~O~pzioni",
                  newMenuItem("~S~ettaggi", "", 0, CMD_OPTIONS_FORM,
                              newMenuItem("~C~anali", "", 0, CMD_CHANNELS_FORM,
                                          newMenuItem("~T~itolo", "", 0, CMD_EDIT_TITLE, nullptr))),
                  bar);
    bar = newMenu("~R~icostr", newMenuItem("", "", KEY_F5, CMD_RECONSTRUCT, nullptr), bar);
    bar = newMenu("~E~labora", newMenuItem("", "", KEY_F4, CMD_ANALYSE, nullptr), bar);
    bar = newMenu("~A~rmoniche", newMenuItem("", "", 0, CMD_HARMONICS_FORM, nullptr), bar);
    MenuItem* fileItems = newMenuItem("~E~sci", "Alt-X", KEY_ALT_X, CMD_EXIT, nullptr);
    fileItems = newMenuItem("L~o~ad analisi", "", 0, CMD_LOAD_ANALYSIS, fileItems);
    fileItems = newMenuItem("~S~ave analisi", " F2", KEY_F2, CMD_SAVE_ANALYSIS, fileItems);
    fileItems = newMenuItem("~L~oad PM 3382", " F7", KEY_F7, CMD_LOAD_SCOPE, fileItems);
    fileItems = newMenuItem("~L~oad Segnale", " F3", KEY_F3, CMD_LOAD_SIGNAL, fileItems);
    bar = newMenu("~F~ile", fileItems, bar);
    // The system menu's title is the character 0xF0 of the PC character set.
    bar = newMenu("~\xF0~", newMenuItem("", "", 0, CMD_SYSTEM_MENU, nullptr), bar);
    return bar;
}

StatusKey* buildStatusLine() {
    StatusKey* keys = newStatusKey("~F10~ Menu", KEY_F10, CMD_NONE, nullptr);
    keys = newStatusKey("~F8~ Ripr.", KEY_F8, CMD_CLEAR_MARKS, keys);
    keys = newStatusKey("~F7~ Load PM 3382", KEY_F7, CMD_LOAD_SCOPE, keys);
    keys = newStatusKey("~F6~ Cursore", KEY_F6, CMD_CURSOR, keys);
    keys = newStatusKey("~F5~ Ricostr", KEY_F5, CMD_RECONSTRUCT, keys);
    keys = newStatusKey("~F4~ Elabora", KEY_F4, CMD_ANALYSE, keys);
    keys = newStatusKey("~F3~ Load", KEY_F3, CMD_LOAD_SIGNAL, keys);
    return keys;
}

namespace {

// The program starts once and never releases these blocks; only the tests
// start it again and again, and each new start drops what the last one built.
void releasePreviousStart() {
    closeSerialPort(activePort);
    releaseMenuBar(app.menuBar);
    releaseStatusLine(app.statusLine);
    for (ScopeTrace*& record : app.transferRecords) {
        delete record;
        record = nullptr;
    }
}

}  // namespace

bool startApplication() {
    releasePreviousStart();
    resetAppState();
    // 1. The modules start themselves.
    startGraphics();
    startToolkit();
    clearNameTable();
    forgetSessionFiles();
    openPrinterChannel();
    // 2. The serial link: COM2 at 38400 bit/s, its receive thread running.
    //    A port that cannot be opened is said on stderr and leaves the link
    //    as with no cable.
    receiveTimeoutMs = RECEIVE_TIMEOUT_MS;
    activePort = COM2;
    openSerialPort(activePort, DIVISOR_38400);
    // 3. No key read yet.
    lastKey = 0;
    // 4. Menu tree and status keys.
    app.menuBar = buildMenuTree();
    app.statusLine = buildStatusLine();
    // 5. The two analysis tables. (A failed allocation here ends start-up
    //    through main's report; the program never reaches the main loop.)
    app.dftSin.assign(MAX_SAMPLES, 0.0);
    app.dftCos.assign(MAX_SAMPLES, 0.0);
    // 6. The four oscilloscope transfer records.
    for (auto& record : app.transferRecords) {
        record = new (std::nothrow) ScopeTrace;
        if (!record) return false;
    }
    // 7. The screen layout (which also clears the marks).
    drawLayout();
    // 8. No spectrum drawn yet: the cursor has no bars to step over.
    app.barPitch = 0;
    return true;
}
