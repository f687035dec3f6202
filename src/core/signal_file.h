#pragma once
// Signal files: a "T =" line with the sample period, then one list of samples
// per channel, one number a line, each list closed by a line holding "];".
#include <string_view>

#include "core/text_lines.h"
#include "model/signal.h"

// A signal file fills at most this many samples, one less than the buffers hold.
constexpr int SIGNAL_FILE_MAX_SAMPLES = MAX_SAMPLES - 1;

// What reading a signal file came to, and so which message the user gets.
enum class SignalReadResult {
    NoPeriodLine,     // line 1 without "T =": nothing stored, nothing redrawn
    Loaded,           // channel 1 (and channel 2 in comparison mode) read
    MissingChannel2,  // comparison mode, the file ended right after channel 1
    UnexpectedEnd,    // comparison mode, the file ended inside channel 2
    LineTooLong,      // reading stopped at a line longer than any line of a signal file
                      // (TEXT_LINE_LIMIT): the values before it are stored
    ReadError,        // the system failed to read the file (a failing disk)
};

// What the reader met besides its result, for a caller that must not let a
// doubtful file pass unnoticed (the analyser itself takes such lines as 0 and
// says nothing).
struct SignalReadNotes {
    int firstNonNumberLine = 0;  // the first period or sample line that is not a number; 0 for none
    bool channel1Cut = false;    // channel 1 stopped after 2047 values, not at a "];" line
    bool channel1Unclosed = false;  // the file ended inside channel 1, its last line not taken
    int linesRead = 0;           // lines read, counting from 1; where the file ended, if it did
};

// Reads an open signal file (on disk through pc::TextReader, or bytes in
// memory) into `signal`: samplePeriod, samples1 and sampleCount, and with
// twoChannels also samples2 and channel2Valid. Sets sampleCount to 0 before
// anything else; what the file does not reach stays as it was. No screen, no
// messages: the caller shows them.
SignalReadResult readSignalFile(LineSource& file, bool twoChannels, Signal& signal, SignalReadNotes* notes = nullptr);

// The same over the bytes of a whole file.
SignalReadResult readSignalFile(std::string_view bytes, bool twoChannels, Signal& signal,
                                SignalReadNotes* notes = nullptr);

// The message box text for a result, empty when there is none to show.
const char* signalReadMessage(SignalReadResult result);
