// libFuzzer target: any bytes as an input of zelt-analyse (a signal file or an
// analysis file), analysed with one and two channels (the second the current,
// so the power figures come out), checked against a limit set chosen by the
// input's length, and written in every output form. It must never crash; an input it takes must give finite
// counts and as many CSV rows as channels times harmonics.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "batch_analysis.h"
#include "batch_output.h"
#include "report_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static BatchWorker worker;
    for (bool two : {false, true}) {
        BatchOptions options;
        options.harmonics = 7;
        options.twoChannels = two;
        options.limits = true;
        options.limitSet = LIMIT_SETS[size % std::size(LIMIT_SETS)].set;
        options.powerColumns = true;
        options.activePowerW = 100;
        options.powerFactor = 0.9;
        options.iscOverIl = 35;
        options.nominalKv = 0.4;
        if (two) options.currentChannel = 2;
        options.saveAnalysis = true;
        const BatchResult r = analyseInput(bytes, options, worker);
        jsonObject("f", r, options);
        if (!r.error.empty()) continue;
        const int n = sampleCountOf(r);
        const int h = harmonicCountOf(r);
        if (n < 1 || n > 2048 || h < 1 || h > 512) std::abort();
        const std::string csv = csvRows("f", r, options);
        if (std::count(csv.begin(), csv.end(), '\n') != r.channels * h) std::abort();
        tableText("f", r, options);
        reportPage("f", r, options);
    }
    return 0;
}
