#pragma once
// The Load and Save dialogs: a file name typed in a one-line window, a list of
// matching files to pick from, and the question before overwriting a file.
#include <cstdint>
#include <string>
#include <string_view>

#include "model/array1.h"
#include "ui/text_cells.h"

constexpr int FILE_LIST_CAPACITY = 299;
constexpr int FILE_LIST_PAGE = 36;      // names on one page of the list
constexpr int FILE_LIST_SHOWN = 12;     // characters of a name shown in the list
constexpr int FILE_NAME_FIELD = 40;     // width of the name field
constexpr int FILE_NAME_CAPACITY = 4095;  // longest name typed into it (a Linux path)

constexpr CellAttr DIALOG_COLOURS = 0x70;
constexpr CellAttr TEXT_COLOURS = 0x70;
constexpr CellAttr SELECT_COLOURS = 0x20;
constexpr CellAttr WARNING_COLOURS = 0x74;

// Names found by the last directory search; empty between searches.
extern Array1<std::string, FILE_LIST_CAPACITY> nameTable;

// Empties the name table (start-up).
void clearNameTable();

// The end code of the last directory search: 0 (a name found),
// 18 (no more files) or another DOS code (the search failed).
int lastSearchCode();

// On true the name holds the full path of an existing file.
bool loadFileDialog(std::string& fileName, std::string_view defaultExtension);
// Files this session loaded or saved (by identity, whatever their spelling).
// Re-saving one of them under the name offered never asks before
// overwriting; any other file under that name is asked about.
void rememberSessionFile(std::string_view name);
bool isSessionFile(std::string_view name);
void forgetSessionFiles();

// On true the name holds the name to write.
bool saveFileDialog(std::string& fileName, std::string_view defaultExtension);
// Searches for the pattern and lets the user choose among several matches; on
// true the pattern has become the full path of the chosen file.
bool findFiles(std::string& pattern);
// Picks one of the first `count` names of the name table.
bool fileListBrowser(std::string& pattern, int count);

// The directory part of a pattern's full path, ending in '/'.
std::string directoryPart(std::string_view pattern);
