#include "core/signal_file.h"

// The reading of a signal file, apart from the command so that it needs no
// screen: the tests and the fuzzer drive it directly.
#include <optional>
#include <string>
#include <string_view>

#include "core/number_syntax.h"

namespace {

bool holds(std::string_view line, std::string_view part) {
    return line.find(part) != std::string_view::npos;
}

}  // namespace

SignalReadResult readSignalFile(LineSource& file, bool twoChannels, Signal& state, SignalReadNotes* notes) {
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
        state.sampleCount = 0;
        const std::string periodLine = readLine();
        if (!holds(periodLine, "T =")) return SignalReadResult::NoPeriodLine;
        // The period is read from the 4th character on, so "T =" must open the line.
        state.samplePeriod = value(std::string_view(periodLine).substr(3));
        readLine();  // the opening line of channel 1

        // The end of the file is tested after each read: a value on the very
        // last line is not stored.
        int i = 1;
        std::string line = readLine();
        while (!file.eof() && !holds(line, "];") && i <= SIGNAL_FILE_MAX_SAMPLES) {
            state.samples1[i] = value(line);
            ++i;
            line = readLine();
        }
        seen.channel1Cut = i > SIGNAL_FILE_MAX_SAMPLES && !file.eof() && !holds(line, "];");
        seen.channel1Unclosed = file.eof() && !holds(line, "];");
        state.sampleCount = static_cast<std::int16_t>(i - 1);

        if (!twoChannels) return SignalReadResult::Loaded;
        if (file.eof()) {
            state.channel2Valid = false;
            return SignalReadResult::MissingChannel2;
        }
        readLine();  // the opening line of channel 2
        line = readLine();
        const int count = state.sampleCount;
        i = 1;
        while (!file.eof() && i <= count) {
            state.samples2[i] = value(line);
            ++i;
            if (i <= count) line = readLine();
        }
        if (file.eof()) {
            state.channel2Valid = false;
            return SignalReadResult::UnexpectedEnd;
        }
        state.channel2Valid = true;
        return SignalReadResult::Loaded;
    }();
    if (notes != nullptr) *notes = seen;
    // Either stops the reading as if the file ended there; the caller must
    // not take the file for read.
    if (file.readError() != 0) return SignalReadResult::ReadError;
    if (file.lineTooLong()) {
        if (twoChannels) state.channel2Valid = false;
        return SignalReadResult::LineTooLong;
    }
    return result;
}

SignalReadResult readSignalFile(std::string_view bytes, bool twoChannels, Signal& signal, SignalReadNotes* notes) {
    TextLines lines(bytes);
    return readSignalFile(lines, twoChannels, signal, notes);
}

const char* signalReadMessage(SignalReadResult result) {
    switch (result) {
        case SignalReadResult::MissingChannel2: return " Manca Ch2 ";
        case SignalReadResult::UnexpectedEnd:
        // The reading ended before the file did.
        case SignalReadResult::LineTooLong: return " Fine inaspettata del file ";
        // As when the file cannot be opened: the system's error.
        case SignalReadResult::ReadError: return " DosError ";
        case SignalReadResult::NoPeriodLine:
        case SignalReadResult::Loaded: break;
    }
    return "";
}
