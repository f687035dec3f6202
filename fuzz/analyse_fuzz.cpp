// libFuzzer target: any bytes as an input of zelt-analyse (a signal file or an
// analysis file), analysed with one and two channels and written in every
// output form. It must never crash; an input it takes must give finite
// counts and as many CSV rows as channels times harmonics.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "batch_analysis.h"
#include "batch_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static BatchWorker worker;
    for (bool two : {false, true}) {
        BatchOptions options;
        options.harmonics = 7;
        options.twoChannels = two;
        options.limits = true;
        options.saveAnalysis = true;
        const BatchResult r = analyseInput(bytes, options, worker);
        jsonObject("f", r, true);
        if (!r.error.empty()) continue;
        const int n = sampleCountOf(r);
        const int h = harmonicCountOf(r);
        if (n < 1 || n > 2048 || h < 1 || h > 512) std::abort();
        const std::string csv = csvRows("f", r, true);
        if (std::count(csv.begin(), csv.end(), '\n') != r.channels * h) std::abort();
        tableText("f", r, true);
    }
    return 0;
}
