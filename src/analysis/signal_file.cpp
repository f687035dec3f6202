#include "analysis/signal_file.h"

#include <string>
#include <string_view>

#include "analysis/number_syntax.h"
#include "forms/file_dialogs.h"
#include "ui/message_box.h"
#include "views/signal_plot.h"

namespace {

bool holds(std::string_view line, std::string_view part) {
    return line.find(part) != std::string_view::npos;
}

}  // namespace

SignalReadResult readSignalFile(pc::TextReader& file, AppState& state) {
    state.sampleCount = 0;
    const std::string periodLine = file.readLine();
    if (!holds(periodLine, "T =")) return SignalReadResult::NoPeriodLine;
    // The period is read from the 4th character on, so "T =" must open the line.
    state.samplePeriod = numberValue(std::string_view(periodLine).substr(3));
    file.readLine();  // the opening line of channel 1

    // The end of the file is tested after each read: a value on the very last
    // line is not stored.
    int i = 1;
    std::string line = file.readLine();
    while (!file.eof() && !holds(line, "];") && i <= SIGNAL_FILE_MAX_SAMPLES) {
        state.samples1[i] = numberValue(line);
        ++i;
        line = file.readLine();
    }
    state.sampleCount = static_cast<std::int16_t>(i - 1);

    if (!state.compareChannels) return SignalReadResult::Loaded;
    if (file.eof()) {
        state.channel2Valid = false;
        return SignalReadResult::MissingChannel2;
    }
    file.readLine();  // the opening line of channel 2
    line = file.readLine();
    const int count = state.sampleCount;
    i = 1;
    while (!file.eof() && i <= count) {
        state.samples2[i] = numberValue(line);
        ++i;
        if (i <= count) line = file.readLine();
    }
    if (file.eof()) {
        state.channel2Valid = false;
        return SignalReadResult::UnexpectedEnd;
    }
    state.channel2Valid = true;
    return SignalReadResult::Loaded;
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

void loadSignalFile() {
    const std::string kept = app.signalFileName;
    const bool chosen = loadFileDialog(app.signalFileName, "m");
    // A typed name that matches no file goes on too: opening it then fails
    // with " DosError ", as the user should see.
    const bool goOn = (chosen || lastSearchCode() == pc::DOS_NO_MORE_FILES) && lastKey != KEY_ESC;
    if (!goOn) {
        app.signalFileName = kept;
        return;
    }
    pc::TextReader file;
    app.sampleCount = 0;
    if (!file.open(app.signalFileName)) {
        messageBox(" DosError ");
        return;
    }
    const SignalReadResult result = readSignalFile(file, app);
    if (result == SignalReadResult::NoPeriodLine) {
        file.close();
        return;
    }
    const std::string_view message = signalReadMessage(result);
    if (!message.empty()) messageBox(message);
    drawSignalPlot();
    file.close();
}
