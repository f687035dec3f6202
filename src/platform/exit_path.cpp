#include "platform/exit_path.h"

#include <vector>

namespace pc {

namespace {

struct Registered {
    const char* name;
    Closer closer;
};

std::vector<Registered>& closers() {
    static std::vector<Registered> list;
    return list;
}

}  // namespace

void registerCloser(const char* name, Closer closer) { closers().push_back({name, closer}); }

void runClosers() {
    auto& list = closers();
    while (!list.empty()) {
        const Registered last = list.back();
        list.pop_back();  // popped first, so a closer that exits cannot run twice
        last.closer();
    }
}

}  // namespace pc
