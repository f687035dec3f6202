#pragma once
// Signal files: a "T =" line with the sample period, then one list of samples
// per channel, one number a line, each list closed by a line holding "];".
#include <optional>
#include <string>
#include <string_view>

#include "core/number_syntax.h"
#include "model/signal.h"

// A signal file fills at most this many samples, one less than the buffers hold.
constexpr int SIGNAL_FILE_MAX_SAMPLES = MAX_SAMPLES - 1;

// What reading a signal file came to, and so which message the user gets.
enum class SignalReadResult {
    NoPeriodLine,     // line 1 without "T =": nothing stored, nothing redrawn
    Loaded,           // channel 1 (and channel 2 in comparison mode) read
    MissingChannel2,  // comparison mode, the file ended right after channel 1
    UnexpectedEnd,    // comparison mode, the file ended inside channel 2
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

// Reads the lines of a signal file into `signal`: samplePeriod, samples1 and
// sampleCount, and with twoChannels also samples2 and channel2Valid. Sets
// sampleCount to 0 before anything else; what the file does not reach stays
// as it was. No screen, no messages: the caller shows them. `file` gives
// readLine() and eof() by the rules of TextLines (the screen passes its file
// reader, the tools TextLines over bytes).
template <typename Lines>
SignalReadResult readSignalLines(Lines& file, bool twoChannels, Signal& signal, SignalReadNotes* notes = nullptr);

// The same over the bytes of a whole file.
SignalReadResult readSignalFile(std::string_view bytes, bool twoChannels, Signal& signal,
                                SignalReadNotes* notes = nullptr);

// The message box text for a result, empty when there is none to show.
const char* signalReadMessage(SignalReadResult result);

// ---- the reader itself ----

template <typename Lines>
SignalReadResult readSignalLines(Lines& file, bool twoChannels, Signal& signal, SignalReadNotes* notes) {
    auto holds = [](std::string_view line, std::string_view part) { return line.find(part) != std::string_view::npos; };
    SignalReadNotes seen;
    auto readLine = [&file, &seen] {
        ++seen.linesRead;
        return file.readLine();
    };
    // The value of a line as the analyser takes it (0 for a non-number), the
    // first such line noted.
    auto value = [&seen](std::string_view text) {
        const std::optional<double> v = parseNumber(text);
        if (!v && seen.firstNonNumberLine == 0) seen.firstNonNumberLine = seen.linesRead;
        return v.value_or(0.0);
    };
    const SignalReadResult result = [&] {
        signal.sampleCount = 0;
        const std::string periodLine = readLine();
        if (!holds(periodLine, "T =")) return SignalReadResult::NoPeriodLine;
        // The period is read from the 4th character on, so "T =" must open the line.
        signal.samplePeriod = value(std::string_view(periodLine).substr(3));
        readLine();  // the opening line of channel 1

        // The end of the file is tested after each read: a value on the very
        // last line is not stored.
        int i = 1;
        std::string line = readLine();
        while (!file.eof() && !holds(line, "];") && i <= SIGNAL_FILE_MAX_SAMPLES) {
            signal.samples1[static_cast<std::size_t>(i)] = value(line);
            ++i;
            line = readLine();
        }
        seen.channel1Cut = i > SIGNAL_FILE_MAX_SAMPLES && !file.eof() && !holds(line, "];");
        seen.channel1Unclosed = file.eof() && !holds(line, "];");
        signal.sampleCount = static_cast<std::int16_t>(i - 1);

        if (!twoChannels) return SignalReadResult::Loaded;
        if (file.eof()) {
            signal.channel2Valid = false;
            return SignalReadResult::MissingChannel2;
        }
        readLine();  // the opening line of channel 2
        line = readLine();
        const int count = signal.sampleCount;
        i = 1;
        while (!file.eof() && i <= count) {
            signal.samples2[static_cast<std::size_t>(i)] = value(line);
            ++i;
            if (i <= count) line = readLine();
        }
        if (file.eof()) {
            signal.channel2Valid = false;
            return SignalReadResult::UnexpectedEnd;
        }
        signal.channel2Valid = true;
        return SignalReadResult::Loaded;
    }();
    if (notes != nullptr) *notes = seen;
    return result;
}
