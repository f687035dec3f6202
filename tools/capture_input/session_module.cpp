#include "session_module.h"

#include "program_modules.h"

ImportResult importSessionThroughModule(const std::string& path) {
    ImportResult result;
    std::string why;
    const auto* api = static_cast<const SessionModuleApi*>(tools::moduleApi(SESSION_MODULE, "zeltSessionModuleApi", why));
    if (api == nullptr) {
        result.error = "the sigrok session reader: " + why;
        return result;
    }
    api->importSession(path, &result);
    return result;
}
