#include "session_record.h"

namespace {

// Reading a file never waits on a device; this only bounds a broken one.
constexpr int SESSION_IDLE_TIMEOUT_MS = 5000;

}  // namespace

SessionRead readSessionFile(const std::string& path, const std::vector<std::string>& channels) {
    SessionRead read;
    SessionFileRequest request;
    request.path = path;
    request.channels = channels;
    request.idleTimeoutMs = SESSION_IDLE_TIMEOUT_MS;
    std::unique_ptr<SigrokAcquisition> session = SigrokAcquisition::startSessionFile(request, read.error);
    if (!session) return read;
    if (session->wait() != AcquisitionState::Done) {
        read.error = session->error();
        return read;
    }
    read.record = session->record();
    return read;
}

bool looksLikeSessionFile(std::string_view firstBytes) { return firstBytes.substr(0, 4) == std::string_view("PK\3\4", 4); }
