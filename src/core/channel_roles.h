#pragma once
// Which channel of a recording is the current and which the voltage: from the
// user's word, else from the units the reader found, else from the shape of
// the file (one channel, or one named and the other left over).
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class Quantity { Current, Voltage };

// A channel's unit as its file states it; Unknown when the file names none.
enum class ChannelUnit { Unknown, Volt, Ampere };

// The unit a reader names for a channel (after scaling to V or A): "V" or
// "A", alone or before a blank and a qualifier such as "V DC"; anything else
// is Unknown.
ChannelUnit channelUnitNamed(std::string_view unit);

struct ChannelRoles {
    int current = 0;    // 1-based channel number, 0 none
    int voltage = 0;    // 1-based channel number, 0 none
    std::string error;  // why the file cannot be taken; empty when it can
};

// units: one per channel (1 or 2 of them). currentGiven, voltageGiven: the
// channel the user named (1-based, 0 when not named). needed: the quantity a
// limit set checks, when one is asked for; without a channel for it the
// choice is an error naming the option that would settle it.
ChannelRoles assignChannels(std::span<const ChannelUnit> units, int currentGiven, int voltageGiven,
                            std::optional<Quantity> needed);
