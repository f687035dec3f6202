#include "pdf_report_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace {

// The directory of the running program: the module is built and installed
// beside it.
std::filesystem::path programDirectory() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path(".") : self.parent_path();
}

}  // namespace

// The module stays loaded to the end of the process: cairo and fontconfig
// keep caches in it that they never free, which is harmless while they are
// mapped and reads as leaks once they are not.
PdfReportFile::~PdfReportFile() {
    std::string ignored;
    if (report_ != nullptr) close(ignored);
}

bool PdfReportFile::open(std::FILE* out, std::string& error) {
    const std::string where = (programDirectory() / PDF_REPORT_MODULE).string();
    module_ = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr) {
        const char* why = dlerror();
        error = "the PDF writer " + where + " cannot be loaded: " + (why ? why : "unknown reason");
        return false;
    }
    using Entry = const PdfReportApi* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(module_, "zeltPdfReportApi"));
    if (entry == nullptr) {
        error = where + " is not the PDF writer (no zeltPdfReportApi)";
        return false;
    }
    api_ = entry();
    report_ = api_->open(out, &error);
    return report_ != nullptr;
}

void PdfReportFile::add(const ReportPage& page) {
    if (report_ != nullptr) api_->addPage(report_, page);
}

bool PdfReportFile::close(std::string& error) {
    if (report_ == nullptr) return true;
    const bool ok = api_->close(report_, &error);
    report_ = nullptr;
    return ok;
}
