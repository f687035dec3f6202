#include "capture_file.h"

#include <filesystem>

#include "core/capture_import.h"
#include "core/comtrade_import.h"
#include "exact_files.h"
#include "session_module.h"
#include "sound_capture.h"
#include "sound_module.h"

ImportResult importCaptureFile(const std::string& path, std::string_view bytes, const ImportOptions& options,
                               double scale) {
    if (looksLikeSessionFile(bytes)) return importSessionThroughModule(path);
    if (looksLikeSoundFile(bytes)) return importSoundThroughModule(bytes, scale, options);
    if (isComtradeConfig(bytes) && !isComtradeSingleFile(bytes)) {
        // The samples are in NAME.dat (or NAME.DAT) beside NAME.cfg.
        ImportResult r;
        std::string dat;
        bool found = false;
        std::string why;
        for (const char* ext : {".dat", ".DAT", ".Dat"}) {
            const std::string candidate = std::filesystem::path(path).replace_extension(ext).string();
            if (candidate != path && tools::readWholeFile(candidate, dat, why, CAPTURE_FILE_LIMIT)) {
                found = true;
                break;
            }
        }
        if (!found) {
            r.error = "a COMTRADE configuration whose .dat (" +
                      std::filesystem::path(path).replace_extension(".dat").filename().string() +
                      ") cannot be read beside it: " + why;
            return r;
        }
        return importComtrade(bytes, dat, options);
    }
    return importCapture(bytes, options);
}
