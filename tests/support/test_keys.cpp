#include "test_keys.h"

#include <stdexcept>
#include <string>

#include "platform/backend.h"
#include "platform/key_names.h"

namespace testing_support {

namespace {
pc::KeyStroke strokeFor(char c) {
    const auto stroke = pc::keyForText(static_cast<unsigned char>(c));
    if (!stroke) throw std::invalid_argument(std::string("no key types '") + c + "'");
    return *stroke;
}
}  // namespace

pc::KeyCode charKey(char c) { return strokeFor(c).code; }

pc::KeyCode namedKey(std::string_view name) {
    const pc::KeyNameResult r = pc::keyFromName(std::string(name));
    if (!r.stroke) throw std::invalid_argument(r.error);
    return r.stroke->code;
}

pc::KeyCode altKey(char letter) { return namedKey(std::string("alt+") + letter); }

void typeText(std::string_view s) {
    for (char c : s) {
        const pc::KeyStroke k = strokeFor(c);
        pc::queueKey(k.code, k.shift);
    }
}

}  // namespace testing_support
