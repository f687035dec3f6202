#include "instruments/sigrok_acquisition.h"

#include <libsigrok/libsigrok.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// After a stop request a device gets this long to wind down before the
// acquisition is given up on.
constexpr int STOP_GRACE_MS = 2000;

// The library's last error message, kept so a failure can be reported in its
// own words; the library is driven from one thread at a time.
std::string lastLibraryError;

int keepLibraryError(void*, int level, const char* format, va_list args) {
    if (level > SR_LOG_ERR) return SR_OK;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    lastLibraryError = text;
    return SR_OK;
}

// The library's words for a failed call: what it logged since the call began,
// else the text of its error code.
std::string libraryWords(int code) {
    if (!lastLibraryError.empty()) return lastLibraryError;
    return sr_strerror(code);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return parts;
        at = end + 1;
    }
}

// KEY=VALUE as a config key of the library and a value of the key's type.
struct Setting {
    uint32_t key = 0;
    std::string name;
    GVariant* value = nullptr;  // a reference of our own
};

void freeSettings(std::vector<Setting>& settings) {
    for (Setting& s : settings) {
        if (s.value) g_variant_unref(s.value);
    }
    settings.clear();
}

bool parseSetting(const std::string& text, Setting& out, std::string& error) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) {
        error = "'" + text + "' is not KEY=VALUE";
        return false;
    }
    const std::string key = text.substr(0, eq);
    const std::string value = text.substr(eq + 1);
    const sr_key_info* info = sr_key_info_name_get(SR_KEY_CONFIG, key.c_str());
    if (!info) {
        error = "'" + key + "' is not an option libsigrok knows";
        return false;
    }
    GVariant* v = nullptr;
    switch (info->datatype) {
    case SR_T_UINT64: {
        uint64_t n = 0;
        if (sr_parse_sizestring(value.c_str(), &n) == SR_OK) v = g_variant_new_uint64(n);
        break;
    }
    case SR_T_STRING:
        v = g_variant_new_string(value.c_str());
        break;
    case SR_T_BOOL:
        v = g_variant_new_boolean(value.empty() || sr_parse_boolstring(value.c_str()));
        break;
    case SR_T_FLOAT: {
        char* end = nullptr;
        const double d = g_ascii_strtod(value.c_str(), &end);
        if (!value.empty() && end && *end == '\0') v = g_variant_new_double(d);
        break;
    }
    case SR_T_RATIONAL_PERIOD:
    case SR_T_RATIONAL_VOLT: {
        uint64_t p = 0, q = 0;
        const int r = info->datatype == SR_T_RATIONAL_PERIOD ? sr_parse_period(value.c_str(), &p, &q)
                                                             : sr_parse_voltage(value.c_str(), &p, &q);
        if (r == SR_OK) v = g_variant_new("(tt)", p, q);
        break;
    }
    case SR_T_INT32: {
        char* end = nullptr;
        const long n = std::strtol(value.c_str(), &end, 10);
        if (!value.empty() && end && *end == '\0') v = g_variant_new_int32(static_cast<gint32>(n));
        break;
    }
    default:
        error = "'" + key + "' cannot be given on the command line";
        return false;
    }
    if (!v) {
        error = "'" + value + "' is not a value for " + key;
        return false;
    }
    out.key = info->key;
    out.name = key;
    out.value = g_variant_ref_sink(v);
    return true;
}

bool parseSettings(const std::vector<std::string>& texts, std::vector<Setting>& out, std::string& error) {
    for (const std::string& t : texts) {
        Setting s;
        if (!parseSetting(t, s, error)) {
            freeSettings(out);
            return false;
        }
        out.push_back(s);
    }
    return true;
}

std::string deviceDescription(const sr_dev_inst* sdi) {
    std::string text;
    for (const char* part : {sr_dev_inst_vendor_get(sdi), sr_dev_inst_model_get(sdi)}) {
        if (!part || !*part) continue;
        if (!text.empty()) text += ' ';
        text += part;
    }
    return text;
}

}  // namespace

struct SigrokAcquisition::Impl {
    sr_context* context = nullptr;
    sr_session* session = nullptr;
    sr_dev_inst* device = nullptr;   // to close: the live device we opened, or the one a session file opened
    GMainContext* events = nullptr;  // where the session's sources run
    std::vector<sr_channel*> chosen;
    AnalogRecord record;
    long wanted = 0;
    int idleTimeoutMs = 0;
    bool started = false;
    bool stopped = false;    // the library says the session has ended
    bool stopAsked = false;
    bool cancelled = false;
    bool endOfRecord = false;  // enough samples, or one whole frame
    bool silent = false;       // the idle timeout ran out
    Clock::time_point lastData;
    Clock::time_point stopDeadline;
    std::string failure;
    std::string name;

    ~Impl() {
        if (session) {
            if (started && !stopped) {
                sr_session_stop(session);
                const Clock::time_point until = Clock::now() + std::chrono::milliseconds(STOP_GRACE_MS);
                while (!stopped && Clock::now() < until) g_main_context_iteration(events, FALSE);
            }
        }
        // Before the session goes: it frees a session file's device.
        if (device) sr_dev_close(device);
        if (session) sr_session_destroy(session);
        if (context) sr_exit(context);
        if (events) g_main_context_unref(events);
    }

    int indexOf(const sr_channel* ch) const {
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            if (chosen[i] == ch) return static_cast<int>(i);
        }
        return -1;
    }

    bool haveAll() const {
        if (wanted <= 0) return false;
        for (const auto& v : record.values) {
            if (static_cast<long>(v.size()) < wanted) return false;
        }
        return true;
    }

    void askStop() {
        if (stopAsked) return;
        stopAsked = true;
        stopDeadline = Clock::now() + std::chrono::milliseconds(STOP_GRACE_MS);
        sr_session_stop(session);
    }

    // The float's shortest decimal as a double: 3.09017, not 3.0901699066162109.
    static double decimalOf(float f) {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, f).ptr;
        double d = f;
        std::from_chars(text, end, d);
        return d;
    }

    static std::string unitName(int unit) {
        if (unit == SR_UNIT_VOLT) return "V";
        if (unit == SR_UNIT_AMPERE) return "A";
        return "unit " + std::to_string(unit);
    }

    void takeAnalog(const sr_datafeed_analog* analog) {
        const int channels = static_cast<int>(g_slist_length(analog->meaning->channels));
        if (channels < 1 || analog->num_samples == 0) return;
        std::vector<float> values(static_cast<std::size_t>(analog->num_samples) * channels);
        if (sr_analog_to_float(analog, values.data()) != SR_OK) {
            failure = "the device sent samples that cannot be read as numbers";
            askStop();
            return;
        }
        // Several channels in one packet come sample by sample, interleaved.
        int c = 0;
        for (GSList* l = analog->meaning->channels; l; l = l->next, ++c) {
            const int at = indexOf(static_cast<sr_channel*>(l->data));
            if (at < 0) continue;
            record.units[at] = unitName(analog->meaning->unit);
            std::vector<double>& out = record.values[at];
            for (uint32_t i = 0; i < analog->num_samples; ++i) {
                if (wanted > 0 && static_cast<long>(out.size()) >= wanted) break;
                out.push_back(decimalOf(values[static_cast<std::size_t>(i) * channels + c]));
            }
        }
    }

    void onPacket(const sr_datafeed_packet* packet) {
        lastData = Clock::now();
        switch (packet->type) {
        case SR_DF_META: {
            const auto* meta = static_cast<const sr_datafeed_meta*>(packet->payload);
            for (GSList* l = meta->config; l; l = l->next) {
                const auto* c = static_cast<const sr_config*>(l->data);
                if (c->key == SR_CONF_SAMPLERATE) {
                    const uint64_t rate = g_variant_get_uint64(c->data);
                    if (rate > 0) record.samplePeriod = 1.0 / static_cast<double>(rate);
                }
            }
            break;
        }
        case SR_DF_ANALOG:
            takeAnalog(static_cast<const sr_datafeed_analog*>(packet->payload));
            if (haveAll()) {
                endOfRecord = true;
                askStop();
            }
            break;
        case SR_DF_FRAME_END: {
            // A scope's record is one frame: the first whole one is taken.
            const bool some = std::all_of(record.values.begin(), record.values.end(),
                                          [](const std::vector<double>& v) { return !v.empty(); });
            if (some) {
                endOfRecord = true;
                askStop();
            }
            break;
        }
        default:
            break;
        }
    }

    // Chooses the analog channels asked for (or the first analog one) and
    // enables only those.
    bool chooseChannels(const sr_dev_inst* sdi, const std::vector<std::string>& names, std::string& error,
                        bool everyAnalog = false) {
        GSList* all = sr_dev_inst_channels_get(sdi);
        if (names.empty()) {
            for (GSList* l = all; l; l = l->next) {
                auto* ch = static_cast<sr_channel*>(l->data);
                if (ch->type == SR_CHANNEL_ANALOG) {
                    chosen.push_back(ch);
                    if (!everyAnalog) break;
                }
            }
            if (chosen.empty()) {
                error = "the device has no analog channel";
                return false;
            }
        }
        for (const std::string& n : names) {
            sr_channel* found = nullptr;
            for (GSList* l = all; l; l = l->next) {
                auto* ch = static_cast<sr_channel*>(l->data);
                if (n == ch->name) found = ch;
            }
            if (!found && !n.empty() && n.find_first_not_of("0123456789") == std::string::npos) {
                // A number counts among the analog channels, from 1.
                long k = std::strtol(n.c_str(), nullptr, 10);
                for (GSList* l = all; l && !found; l = l->next) {
                    auto* ch = static_cast<sr_channel*>(l->data);
                    if (ch->type == SR_CHANNEL_ANALOG && --k == 0) found = ch;
                }
            }
            if (!found) {
                std::string list;
                for (GSList* l = all; l; l = l->next) {
                    auto* ch = static_cast<sr_channel*>(l->data);
                    if (ch->type == SR_CHANNEL_ANALOG) list += std::string(list.empty() ? "" : " ") + ch->name;
                }
                error = "no channel " + n + " (analog channels: " + (list.empty() ? "none" : list) + ")";
                return false;
            }
            if (found->type != SR_CHANNEL_ANALOG) {
                error = "channel " + n + " is not analog";
                return false;
            }
            if (indexOf(found) >= 0) {
                error = "channel " + std::string(found->name) + " given twice";
                return false;
            }
            chosen.push_back(found);
        }
        for (GSList* l = all; l; l = l->next) {
            auto* ch = static_cast<sr_channel*>(l->data);
            const int r = sr_dev_channel_enable(ch, indexOf(ch) >= 0);
            if (r != SR_OK && indexOf(ch) >= 0) {
                error = "channel " + std::string(ch->name) + ": " + libraryWords(r);
                return false;
            }
        }
        for (const sr_channel* ch : chosen) record.names.emplace_back(ch->name);
        record.units.resize(chosen.size());
        record.values.resize(chosen.size());
        return true;
    }

    bool beginSession(std::string& error) {
        sr_session_datafeed_callback_add(
            session,
            [](const sr_dev_inst*, const sr_datafeed_packet* p, void* self) { static_cast<Impl*>(self)->onPacket(p); },
            this);
        sr_session_stopped_callback_set(session, [](void* self) { static_cast<Impl*>(self)->stopped = true; }, this);
        // The session's sources go to a context of ours, which poll() runs.
        events = g_main_context_new();
        g_main_context_push_thread_default(events);
        lastLibraryError.clear();
        const int r = sr_session_start(session);
        g_main_context_pop_thread_default(events);
        if (r != SR_OK) {
            error = "the acquisition did not start: " + libraryWords(r);
            return false;
        }
        started = true;
        lastData = Clock::now();
        return true;
    }

    bool openLibrary(std::string& error) {
        sr_log_callback_set(keepLibraryError, nullptr);
        sr_log_loglevel_set(SR_LOG_ERR);
        lastLibraryError.clear();
        const int r = sr_init(&context);
        if (r != SR_OK) {
            context = nullptr;
            error = "libsigrok did not start: " + libraryWords(r);
            return false;
        }
        return true;
    }
};

SigrokAcquisition::SigrokAcquisition(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SigrokAcquisition::~SigrokAcquisition() = default;

namespace {

sr_dev_driver* findDriver(sr_context* context, const std::string& name) {
    sr_dev_driver** drivers = sr_driver_list(context);
    for (int i = 0; drivers && drivers[i]; ++i) {
        if (name == drivers[i]->name) return drivers[i];
    }
    return nullptr;
}

bool applySettings(const sr_dev_inst* sdi, const sr_channel_group* group, const std::vector<Setting>& settings,
                   const std::string& where, std::string& error) {
    for (const Setting& s : settings) {
        lastLibraryError.clear();
        const int r = sr_config_set(sdi, group, s.key, s.value);
        if (r != SR_OK) {
            error = s.name + where + ": " + libraryWords(r);
            return false;
        }
    }
    return true;
}

// The channel's own group (named after it) where it has one, else the
// smallest group holding it.
const sr_channel_group* groupOf(const sr_dev_inst* sdi, const sr_channel* ch) {
    const sr_channel_group* best = nullptr;
    guint bestSize = 0;
    for (GSList* l = sr_dev_inst_channel_groups_get(sdi); l; l = l->next) {
        const auto* g = static_cast<const sr_channel_group*>(l->data);
        if (!g_slist_find(g->channels, ch)) continue;
        if (std::strcmp(g->name, ch->name) == 0) return g;
        const guint size = g_slist_length(g->channels);
        if (!best || size < bestSize) {
            best = g;
            bestSize = size;
        }
    }
    return best;
}

bool readSampleRate(const sr_dev_inst* sdi, AnalogRecord& record) {
    GVariant* v = nullptr;
    if (sr_config_get(sr_dev_inst_driver_get(sdi), sdi, nullptr, SR_CONF_SAMPLERATE, &v) != SR_OK || !v) {
        return false;
    }
    const uint64_t rate = g_variant_get_uint64(v);
    g_variant_unref(v);
    if (rate == 0) return false;
    record.samplePeriod = 1.0 / static_cast<double>(rate);
    return true;
}

}  // namespace

std::unique_ptr<SigrokAcquisition> SigrokAcquisition::start(const AcquisitionRequest& request, std::string& error) {
    auto impl = std::make_unique<Impl>();
    if (!impl->openLibrary(error)) return nullptr;
    const std::vector<std::string> parts = split(request.driver, ':');
    sr_dev_driver* driver = findDriver(impl->context, parts[0]);
    if (!driver) {
        error = "no driver '" + parts[0] + "' in libsigrok " + sr_package_version_string_get();
        return nullptr;
    }
    std::vector<Setting> scanOptions, config, channelConfig;
    const std::vector<std::string> scanTexts(parts.begin() + 1, parts.end());
    if (!parseSettings(scanTexts, scanOptions, error) || !parseSettings(request.config, config, error) ||
        !parseSettings(request.channelConfig, channelConfig, error)) {
        freeSettings(scanOptions);
        freeSettings(config);
        return nullptr;
    }
    // Options after the driver's name that it does not scan with are the
    // device's, set before the --config ones.
    if (GArray* scanKeys = sr_driver_scan_options_list(driver)) {
        std::vector<Setting> deviceOptions;
        for (auto it = scanOptions.begin(); it != scanOptions.end();) {
            bool scanKey = false;
            for (guint i = 0; i < scanKeys->len; ++i) scanKey |= g_array_index(scanKeys, uint32_t, i) == it->key;
            if (scanKey) {
                ++it;
            } else {
                deviceOptions.push_back(*it);
                it = scanOptions.erase(it);
            }
        }
        g_array_free(scanKeys, TRUE);
        config.insert(config.begin(), deviceOptions.begin(), deviceOptions.end());
    }
    struct Free {
        std::vector<Setting>* a;
        std::vector<Setting>* b;
        std::vector<Setting>* c;
        ~Free() {
            freeSettings(*a);
            freeSettings(*b);
            freeSettings(*c);
        }
    } freeAll{&scanOptions, &config, &channelConfig};

    lastLibraryError.clear();
    int r = sr_driver_init(impl->context, driver);
    if (r != SR_OK) {
        error = parts[0] + ": " + libraryWords(r);
        return nullptr;
    }
    GSList* options = nullptr;
    std::vector<sr_config> optionRecords(scanOptions.size());
    for (std::size_t i = 0; i < scanOptions.size(); ++i) {
        optionRecords[i].key = scanOptions[i].key;
        optionRecords[i].data = scanOptions[i].value;
        options = g_slist_append(options, &optionRecords[i]);
    }
    lastLibraryError.clear();
    GSList* devices = sr_driver_scan(driver, options);
    g_slist_free(options);
    if (!devices) {
        error = "no device found by the driver " + parts[0] +
                (lastLibraryError.empty() ? "" : " (" + lastLibraryError + ")");
        return nullptr;
    }
    auto* sdi = static_cast<sr_dev_inst*>(devices->data);
    g_slist_free(devices);
    impl->name = deviceDescription(sdi);
    lastLibraryError.clear();
    r = sr_dev_open(sdi);
    if (r != SR_OK) {
        error = "the device " + impl->name + " did not open: " + libraryWords(r);
        return nullptr;
    }
    impl->device = sdi;
    if (!applySettings(sdi, nullptr, config, "", error)) return nullptr;
    if (!impl->chooseChannels(sdi, request.channels, error)) return nullptr;
    if (!channelConfig.empty()) {
        std::vector<const sr_channel_group*> groups;
        for (const sr_channel* ch : impl->chosen) {
            const sr_channel_group* g = groupOf(sdi, ch);
            if (!g) {
                error = "channel " + std::string(ch->name) + " has no options of its own";
                return nullptr;
            }
            if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
        }
        for (const sr_channel_group* g : groups) {
            if (!applySettings(sdi, g, channelConfig, std::string(" on ") + g->name, error)) return nullptr;
        }
    }
    impl->wanted = request.samples;
    // A record length or a time limit among the options is the user's: it
    // stands (a driver may take one limit at a time).
    bool lengthGiven = false;
    for (const Setting& s : config) {
        if (s.key == SR_CONF_LIMIT_SAMPLES) impl->wanted = static_cast<long>(g_variant_get_uint64(s.value));
        lengthGiven |= s.key == SR_CONF_LIMIT_SAMPLES || s.key == SR_CONF_LIMIT_MSEC;
    }
    if (!lengthGiven && request.samples > 0 && sr_dev_has_option(sdi, SR_CONF_LIMIT_SAMPLES)) {
        GVariant* limit = g_variant_ref_sink(g_variant_new_uint64(static_cast<uint64_t>(request.samples)));
        lastLibraryError.clear();
        r = sr_config_set(sdi, nullptr, SR_CONF_LIMIT_SAMPLES, limit);
        g_variant_unref(limit);
        if (r != SR_OK) {
            error = "limit_samples: " + libraryWords(r);
            return nullptr;
        }
    }
    if (!readSampleRate(sdi, impl->record)) {
        error = "the device " + impl->name + " does not report its sample rate";
        return nullptr;
    }
    impl->idleTimeoutMs = request.idleTimeoutMs;
    r = sr_session_new(impl->context, &impl->session);
    if (r != SR_OK) {
        impl->session = nullptr;
        error = libraryWords(r);
        return nullptr;
    }
    r = sr_session_dev_add(impl->session, sdi);
    if (r != SR_OK) {
        error = libraryWords(r);
        return nullptr;
    }
    if (!impl->beginSession(error)) return nullptr;
    return std::unique_ptr<SigrokAcquisition>(new SigrokAcquisition(std::move(impl)));
}

std::unique_ptr<SigrokAcquisition> SigrokAcquisition::startSessionFile(const SessionFileRequest& request,
                                                                       std::string& error) {
    auto impl = std::make_unique<Impl>();
    if (!impl->openLibrary(error)) return nullptr;
    lastLibraryError.clear();
    int r = sr_session_load(impl->context, request.path.c_str(), &impl->session);
    if (r != SR_OK) {
        impl->session = nullptr;
        error = "cannot be read as a sigrok session: " + libraryWords(r);
        return nullptr;
    }
    GSList* devices = nullptr;
    if (sr_session_dev_list(impl->session, &devices) != SR_OK || !devices) {
        error = "the session holds no device";
        return nullptr;
    }
    auto* sdi = static_cast<sr_dev_inst*>(devices->data);
    g_slist_free(devices);
    impl->device = sdi;
    impl->name = "session file";
    if (!impl->chooseChannels(sdi, request.allChannels ? std::vector<std::string>{} : request.channels, error,
                              request.allChannels)) {
        return nullptr;
    }
    if (!readSampleRate(sdi, impl->record)) {
        error = "the session gives no sample rate";
        return nullptr;
    }
    impl->idleTimeoutMs = request.idleTimeoutMs;
    if (!impl->beginSession(error)) return nullptr;
    return std::unique_ptr<SigrokAcquisition>(new SigrokAcquisition(std::move(impl)));
}

AcquisitionState SigrokAcquisition::poll(int waitMs) {
    Impl& a = *impl_;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    for (;;) {
        if (a.stopped) break;
        const Clock::time_point now = Clock::now();
        if (a.stopAsked && now >= a.stopDeadline) {
            if (a.failure.empty() && !a.cancelled && !a.endOfRecord) a.failure = "the device did not stop";
            break;
        }
        const Clock::time_point idleEnd = a.lastData + std::chrono::milliseconds(a.idleTimeoutMs);
        if (!a.stopAsked && now >= idleEnd) {
            char text[64];
            std::snprintf(text, sizeof text, "the device sent nothing for %g s", a.idleTimeoutMs / 1000.0);
            a.failure = text;
            a.silent = true;
            a.askStop();
            continue;
        }
        if (now >= until) return AcquisitionState::Running;
        // Sleep until a source is ready or the next deadline of ours.
        Clock::time_point wake = std::min(until, a.stopAsked ? a.stopDeadline : idleEnd);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1;
        GSource* timer = g_timeout_source_new(static_cast<guint>(ms));
        g_source_set_callback(timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(timer, a.events);
        g_main_context_iteration(a.events, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
    }
    a.stopped = true;
    if (a.cancelled) return AcquisitionState::Cancelled;
    if (a.silent) return AcquisitionState::Silent;
    if (!a.failure.empty()) return AcquisitionState::Failed;
    // Every channel as long as the shortest.
    std::size_t n = a.record.values.empty() ? 0 : a.record.values[0].size();
    for (const auto& v : a.record.values) n = std::min(n, v.size());
    if (n == 0) {
        a.failure = "the device sent no samples";
        return AcquisitionState::Silent;
    }
    for (auto& v : a.record.values) v.resize(n);
    return AcquisitionState::Done;
}

void SigrokAcquisition::cancel() {
    if (impl_->stopped) return;
    impl_->cancelled = true;
    impl_->askStop();
}

AcquisitionState SigrokAcquisition::wait() {
    for (;;) {
        const AcquisitionState s = poll(1000);
        if (s != AcquisitionState::Running) return s;
    }
}

const std::string& SigrokAcquisition::error() const { return impl_->failure; }
const std::string& SigrokAcquisition::deviceName() const { return impl_->name; }
const AnalogRecord& SigrokAcquisition::record() const { return impl_->record; }

std::vector<std::string> sigrokDriverList() {
    std::vector<std::string> lines;
    sr_context* context = nullptr;
    sr_log_loglevel_set(SR_LOG_ERR);
    if (sr_init(&context) != SR_OK) return lines;
    sr_dev_driver** drivers = sr_driver_list(context);
    for (int i = 0; drivers && drivers[i]; ++i) {
        std::string name = drivers[i]->name;
        name.resize(std::max<std::size_t>(name.size() + 2, 24), ' ');
        lines.push_back(name + drivers[i]->longname);
    }
    sr_exit(context);
    return lines;
}

std::vector<std::string> sigrokScan(std::string& error) {
    std::vector<std::string> lines;
    sr_context* context = nullptr;
    sr_log_callback_set(keepLibraryError, nullptr);
    sr_log_loglevel_set(SR_LOG_ERR);
    const int r = sr_init(&context);
    if (r != SR_OK) {
        error = "libsigrok did not start: " + libraryWords(r);
        return lines;
    }
    sr_dev_driver** drivers = sr_driver_list(context);
    for (int i = 0; drivers && drivers[i]; ++i) {
        if (sr_driver_init(context, drivers[i]) != SR_OK) continue;
        GSList* devices = sr_driver_scan(drivers[i], nullptr);
        for (GSList* l = devices; l; l = l->next) {
            const auto* sdi = static_cast<const sr_dev_inst*>(l->data);
            std::string line = std::string("--driver ") + drivers[i]->name;
            const char* conn = sr_dev_inst_connid_get(sdi);
            if (conn && *conn) line += std::string(":conn=") + conn;
            line += "  " + deviceDescription(sdi) + "  analog channels:";
            int analog = 0;
            for (GSList* c = sr_dev_inst_channels_get(sdi); c; c = c->next) {
                const auto* ch = static_cast<const sr_channel*>(c->data);
                if (ch->type != SR_CHANNEL_ANALOG) continue;
                line += std::string(" ") + ch->name;
                ++analog;
            }
            if (analog == 0) line += " none";
            lines.push_back(line);
        }
        g_slist_free(devices);
    }
    sr_exit(context);
    return lines;
}
