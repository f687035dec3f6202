#pragma once
// Analog records from an instrument through libsigrok: a live device named
// the way libsigrok names drivers ("demo:analog_channels=2",
// "rigol-ds:conn=tcp-raw/HOST/5555"), or a sigrok session file. The caller
// drives the library's events with poll(), so a screen can keep its window
// alive and a tool can watch for Ctrl-C between two calls.
#include <memory>
#include <string>
#include <vector>

// One record: the sample period and, per channel asked for, its values in the
// channel's unit (volts for a scope), all channels of the same length.
struct AnalogRecord {
    double samplePeriod = 0;  // seconds between two samples
    std::vector<std::string> names;
    std::vector<std::string> units;  // per channel: "V", "A", or libsigrok's unit number as text
    std::vector<std::vector<double>> values;
};

struct AcquisitionRequest {
    std::string driver;                      // DRIVER[:KEY=VALUE...]: after the name the driver's scan
                                             // options, and device options besides ("demo:samplerate=1M")
    std::vector<std::string> config;         // device options, KEY=VALUE ("samplerate=1M")
    std::vector<std::string> channels;       // analog channels by the device's names, or by number among
                                             // them from 1; none: its first
    std::vector<std::string> channelConfig;  // options of the chosen channels' groups ("pattern=sine")
    long samples = 2047;                     // samples per channel; 0 takes what the device sends
    int idleTimeoutMs = 5000;                // a device silent this long ends the acquisition
};

// A session file read back: its analog channels by name or number (none: the first).
struct SessionFileRequest {
    std::string path;
    std::vector<std::string> channels;
    bool allChannels = false;  // every analog channel, in the file's order (channels then unused)
    int idleTimeoutMs = 5000;
};

enum class AcquisitionState {
    Running,
    Done,       // the record is complete
    Silent,     // nothing came: nothing for the idle timeout, or an end without samples; error() says which
    Failed,     // error() says why, in the library's words where it gave any
    Cancelled,  // cancel() was called; nothing recorded
};

class SigrokAcquisition {
public:
    // Opens the library, finds the device, sets its options and starts the
    // acquisition. Null with `error` set (in the library's words where it
    // gave any) when any step fails.
    static std::unique_ptr<SigrokAcquisition> start(const AcquisitionRequest& request, std::string& error);
    static std::unique_ptr<SigrokAcquisition> startSessionFile(const SessionFileRequest& request,
                                                               std::string& error);
    ~SigrokAcquisition();
    SigrokAcquisition(const SigrokAcquisition&) = delete;
    SigrokAcquisition& operator=(const SigrokAcquisition&) = delete;

    // Runs the library's events for at most waitMs milliseconds (sleeping
    // while nothing happens) and returns where the acquisition stands.
    AcquisitionState poll(int waitMs);
    // Asks the device to stop; poll() then ends in Cancelled.
    void cancel();
    // Runs poll() until the acquisition is no longer running.
    AcquisitionState wait();

    const std::string& error() const;
    // The device's own description ("Demo device", "Rigol DS1104Z").
    const std::string& deviceName() const;
    // The record, once poll() returned Done.
    const AnalogRecord& record() const;

    struct Impl;

private:
    explicit SigrokAcquisition(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// "name  long name" for every driver this libsigrok has.
std::vector<std::string> sigrokDriverList();
// One line per device the drivers find without options ("--driver NAME  vendor
// model  channels ..."); drivers that need a connection string find nothing
// here.
std::vector<std::string> sigrokScan(std::string& error);
