#include "link/scope_transfer.h"

#include <algorithm>

#include "core/scope_reply.h"
#include "link/serial_driver.h"
#include "state/app_state.h"
#include "ui/message_box.h"
#include "ui/text_cells.h"
#include "ui/windows.h"
#include "views/signal_plot.h"

namespace {

constexpr CellAttr CHANNEL_TEXT_COLOURS = 0x74;

// The serial line as a byte source of the reply reader.
struct SerialReplySource {
    std::string readField() { return ::readField(); }
    std::uint8_t receiveByte() { return ::receiveByte(); }
    bool abandoned() const { return linkAbandoned; }
};

void convertChannel(const ScopeTrace& trace, std::int32_t n) {
    // Sample 1 is always converted, even from an empty block.
    for (std::int32_t j = 1;; ++j) {
        app.samples1[static_cast<std::size_t>(j)] =
            trace.verticalOffset + trace.rawSamples[static_cast<std::size_t>(j)] * trace.verticalScale;
        if (!(j < n && j < MAX_SAMPLES)) break;
    }
    app.samplePeriod = trace.sampleInterval;
    app.sampleCount = static_cast<std::int16_t>(std::clamp<std::int32_t>(n, 0, MAX_SAMPLES));
}

}  // namespace

void sendCommand(std::string_view text) {
    for (const char c : text) {
        sendByte(static_cast<std::uint8_t>(c));
        if (linkAbandoned) return;
    }
    sendByte(13);
}

std::string readField() {
    std::string field;
    for (;;) {
        const std::uint8_t byte = receiveByte();
        if (linkError || endsField(byte)) return field;  // a timeout keeps what was read
        appendFieldByte(field, byte);
    }
}

int checkReply() { return replyStatus(readField()); }

bool receiveWaveform(int channel) {
    sendCommand("QW" + std::to_string(channel));
    if (linkAbandoned) return false;
    const int status = checkReply();
    if (linkAbandoned) return false;
    if (status != 0) {
        // The instrument refused: say why and end the transfer; the program
        // and the user's analysis go on.
        comErrorBox(statusMessage(status));
        return false;
    }
    ScopeTrace& trace = *app.transferRecords[static_cast<std::size_t>(channel - 1)];
    SerialReplySource source;
    const ReplyBody body = readScopeBody(trace, source);
    if (body.abandoned) return false;
    app.scopeSampleCount = body.count;
    if (!body.checksumOk()) {
        comErrorBox("CheckSum sbagliato");  // the samples are used anyway
        if (lastKey == KEY_ESC) linkAbandoned = true;
    }
    return true;
}

void transferFromScope() {
    linkAbandoned = false;
    openWindow(20, 10, 60, 13, "Trasferimento da PM3383", 7, 0);
    for (int channel = 1; channel <= 4; ++channel) {
        if (app.channelEnabled[static_cast<std::size_t>(channel)]) {
            writeAt(1, 1, "Canale: " + std::to_string(channel), CHANNEL_TEXT_COLOURS);
            if (!receiveWaveform(channel) || linkAbandoned) break;
        }
        if (channel == app.analysisChannel) {
            convertChannel(*app.transferRecords[static_cast<std::size_t>(channel - 1)], app.scopeSampleCount);
        }
    }
    closeWindow();
    drawSignalPlot();
}
