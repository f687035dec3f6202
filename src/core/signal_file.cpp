#include "core/signal_file.h"

#include "core/text_lines.h"

SignalReadResult readSignalFile(std::string_view bytes, bool twoChannels, Signal& signal, SignalReadNotes* notes) {
    TextLines lines(bytes);
    return readSignalLines(lines, twoChannels, signal, notes);
}

const char* signalReadMessage(SignalReadResult result) {
    switch (result) {
        case SignalReadResult::MissingChannel2: return " Manca Ch2 ";
        case SignalReadResult::UnexpectedEnd: return " Fine inaspettata del file ";
        case SignalReadResult::NoPeriodLine:
        case SignalReadResult::Loaded: break;
    }
    return "";
}
