#include "forms/file_dialogs.h"

#include <algorithm>
#include <vector>

#include "platform/dos_files.h"
#include "platform/graphics.h"
#include "ui/line_editor.h"
#include "ui/text_cells.h"
#include "ui/windows.h"

// Names and paths are kept whole (not cut to 79 or 12 characters): a cut
// Linux name would name another file or none. The list shows at most 12
// characters of a name; choosing it uses the whole name.

Array1<std::string, FILE_LIST_CAPACITY> nameTable{};

namespace {

int searchCode = pc::DOS_OK;

std::vector<pc::FileIdentity> sessionFiles;

// The " Warning " window: true for Y, false for N (other keys are ignored).
bool overwriteConfirmed() {
    openWindow(30, 10, 60, 12, " Warning ", backgroundOf(WARNING_COLOURS), foregroundOf(WARNING_COLOURS));
    writeAt(1, 1, "Overwrite file ? (Y/N)", TEXT_COLOURS);
    char answer = 0;
    while (answer != 'Y' && answer != 'N') {
        waitKey();
        const char c = static_cast<char>(lastKey & 0xFF);
        answer = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    closeWindow();
    lastKey = 0;
    return answer == 'Y';
}

bool searchEndedWell() { return searchCode == pc::DOS_OK || searchCode == pc::DOS_NO_MORE_FILES; }

// Only the last component counts: a dot in a directory name ("..", "my.dir")
// does not give the file an extension.
void addDefaultExtension(std::string& name, std::string_view extension) {
    const std::size_t sep = name.find_last_of("/\\");
    const std::size_t start = sep == std::string::npos ? 0 : sep + 1;
    if (name.find('.', start) == std::string::npos) {
        name += '.';
        name += extension;
    }
}

// The name field of the Load and Save windows; the result is upper-cased.
std::string editName(const std::string& name, bool& changed) {
    return editLine(11, 1, name, FILE_NAME_FIELD, FILE_NAME_CAPACITY, true, changed);
}

// Column and row of place p (1..36) on the list's page.
int placeColumn(int p) { return ((p - 1) % 4) * 13 + 2; }
int placeRow(int p) { return (p - 1) / 4 + 1; }

void drawPlace(int p, int top, CellAttr colours) {
    writeAt(placeColumn(p), placeRow(p), nameTable[static_cast<std::size_t>(top + p)].substr(0, FILE_LIST_SHOWN),
            colours);
}

void drawPage(int top, int count) {
    const pc::ViewportSettings vp = pc::getViewport();
    pc::setFillStyle(pc::FillStyle::Solid, backgroundOf(TEXT_COLOURS));
    pc::bar(0, 0, vp.x2 - vp.x1, vp.y2 - vp.y1);
    for (int p = 1; p <= FILE_LIST_PAGE && (p == 1 || top + p <= count); ++p) drawPlace(p, top, TEXT_COLOURS);
    setHardwareCursor();
}

}  // namespace

void clearNameTable() { nameTable.fill(std::string()); }

void rememberSessionFile(std::string_view name) {
    pc::FileIdentity id;
    if (!pc::identifyFile(name, id)) return;
    if (std::find(sessionFiles.begin(), sessionFiles.end(), id) == sessionFiles.end()) sessionFiles.push_back(id);
}

bool isSessionFile(std::string_view name) {
    pc::FileIdentity id;
    return pc::identifyFile(name, id) && std::find(sessionFiles.begin(), sessionFiles.end(), id) != sessionFiles.end();
}

void forgetSessionFiles() { sessionFiles.clear(); }

int lastSearchCode() { return searchCode; }

std::string directoryPart(std::string_view pattern) {
    const std::string full = pc::fullPath(pattern);
    const std::size_t slash = full.rfind('/');
    return slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
}

bool fileListBrowser(std::string& pattern, int count) {
    count = std::clamp(count, 0, FILE_LIST_CAPACITY);
    bool chosen = false;
    int top = 0;
    int cell = 1;
    const std::string directory = directoryPart(pattern);
    openPlainWindow(10, 5, 65, 15, backgroundOf(TEXT_COLOURS), foregroundOf(TEXT_COLOURS));
    drawPage(top, count);
    drawPlace(cell, top, SELECT_COLOURS);

    auto move = [&](int to) {
        drawPlace(cell, top, TEXT_COLOURS);
        cell = to;
        drawPlace(cell, top, SELECT_COLOURS);
    };
    auto scroll = [&](int to) {
        top = to;
        if (top + cell > count) cell = count - top;
        drawPage(top, count);
        drawPlace(cell, top, SELECT_COLOURS);
    };

    for (bool done = false; !done;) {
        waitKey();
        switch (lastKey) {
            case KEY_UP:
                if (cell > 4) move(cell - 4);
                else if (top >= 4) scroll(top - 4);
                break;
            case KEY_DOWN:
                if (cell < 33 && top + cell <= count - 4) move(cell + 4);
                else if (top < count - 35) scroll(top + 4);
                break;
            case KEY_LEFT:
                if (cell > 1) move(cell - 1);
                else if (top >= 1) scroll(top - 1);
                break;
            case KEY_RIGHT:
                if (cell < FILE_LIST_PAGE && top + cell <= count - 1) move(cell + 1);
                else if (top < count - FILE_LIST_PAGE) scroll(top + 1);
                break;
            case KEY_PGUP:
                scroll(std::max(top - FILE_LIST_PAGE, 0));
                break;
            case KEY_PGDN:
                if (top < count - FILE_LIST_PAGE) scroll(top + FILE_LIST_PAGE);
                break;
            case KEY_ENTER:
                if (top + cell >= 1 && top + cell <= count) {
                    pattern = directory + nameTable[static_cast<std::size_t>(top + cell)];
                    chosen = true;
                }
                done = true;
                break;
            case KEY_ESC:
                done = true;
                break;
            default:
                break;
        }
    }
    closeWindow();
    return chosen;
}

bool findFiles(std::string& pattern) {
    bool found = false;
    pc::DirSearch search;
    for (;;) {
        searchCode = pc::findFirst(pattern, search);
        if (searchEndedWell()) break;
        openWindow(30, 10, 60, 12, " Dos Error ", backgroundOf(DIALOG_COLOURS), foregroundOf(DIALOG_COLOURS));
        writeAt(1, 1, "<ESC> abandon, <R> retry", TEXT_COLOURS);
        waitKey();
        closeWindow();
        if (lastKey == KEY_ESC) return false;
    }
    // The table holds FILE_LIST_CAPACITY names; when more files match, the
    // first ones in name order are listed and the search stops there.
    int count = 0;
    while (searchCode == pc::DOS_OK && count < FILE_LIST_CAPACITY) {
        ++count;
        nameTable[static_cast<std::size_t>(count)] = search.name;
        if (count < FILE_LIST_CAPACITY) searchCode = pc::findNext(search);
    }
    if (count == 1) {
        pattern = directoryPart(pattern) + nameTable[1];
        found = true;
    } else if (count >= 2) {
        found = fileListBrowser(pattern, count);
    }
    clearNameTable();
    return found;
}

bool loadFileDialog(std::string& fileName, std::string_view defaultExtension) {
    bool chosen = false;
    searchCode = pc::DOS_OK;
    openWindow(10, 10, 70, 12, " Load ", backgroundOf(DIALOG_COLOURS), foregroundOf(DIALOG_COLOURS));
    writeAt(1, 1, "File name:", TEXT_COLOURS);
    for (;;) {
        bool changed = false;
        const std::string typed = editName(fileName, changed);
        if (lastKey == KEY_ESC) {
            // Leaving the field gives no result, even after a round that
            // found a file but did not end the dialog.
            chosen = false;
            break;
        }
        fileName = typed;
        addDefaultExtension(fileName, defaultExtension);
        chosen = findFiles(fileName);
        if (lastKey == KEY_ENTER && fileName.find('*') == std::string::npos) break;
    }
    closeWindow();
    return chosen;
}

bool saveFileDialog(std::string& fileName, std::string_view defaultExtension) {
    bool accepted = false;
    searchCode = pc::DOS_OK;
    const std::string offered = fileName;
    // Built by appending: "." + std::string(...) trips a false -Wrestrict
    // inside std::string in GCC 12's optimised builds (GCC bug 105329).
    std::string emptyName = ".";
    emptyName += defaultExtension;
    openWindow(10, 10, 70, 12, " Save ", backgroundOf(DIALOG_COLOURS), foregroundOf(DIALOG_COLOURS));
    writeAt(1, 1, "File name:", TEXT_COLOURS);
    do {
        if (!accepted) {
            writeAt(1, 1, "File name:", TEXT_COLOURS);
            fileName = offered;
        }
        bool changed = false;
        const std::string typed = editName(fileName, changed);
        if (lastKey == KEY_ESC) {
            accepted = false;
            break;
        }
        fileName = typed;
        addDefaultExtension(fileName, defaultExtension);
        if (changed) {
            accepted = findFiles(fileName) ? overwriteConfirmed() : true;
        } else if (fileName == emptyName) {
            accepted = false;
        } else {
            // The name offered, untouched: re-saving this session's own file
            // goes ahead; a file it never loaded or saved (one left by an
            // earlier run, or put there since) is asked about, as a typed
            // name's file is.
            accepted = !pc::fileExists(fileName) || isSessionFile(fileName) || overwriteConfirmed();
        }
        // A wildcard name whose list was left with Esc is accepted as it
        // stands; creating it then fails, and the caller reports that.
    } while (!(accepted && searchEndedWell()));
    closeWindow();
    return accepted;
}
