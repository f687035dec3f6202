#pragma once
// "Load PM 3382" (F7): the waveform query to a Philips PM3382/PM3383 for each
// ticked channel, its reply into the channel's record, and the channel chosen
// for analysis converted into the signal.
#include <string>
#include <string_view>

// Sends each character, then CR.
void sendCommand(std::string_view text);
// One field of the reply: bytes up to CR or ",", or up to a timeout.
std::string readField();
// Reads the status field (line ends before it skipped); 1 to 5 for the
// instrument's errors, else 0.
int checkReply();
// The exchange for one channel (1 to 4) into its record. False when the
// transfer must end there, before the block counts: an error status, a count
// beyond the record's capacity, Esc while it ran. True with linkAbandoned
// set: the block is whole and Esc closed a box after it (a wrong checksum).
bool receiveWaveform(int channel);
// The command.
void transferFromScope();
