#include "core/text_lines.h"

std::string TextLines::readLine() {
    if (eof()) {
        rest_ = {};
        return {};
    }
    const std::size_t stop = rest_.find_first_of(std::string_view("\n\r\x1A", 3));
    const std::string_view text = rest_.substr(0, stop);
    std::string line(text.substr(0, TEXT_LINE_LENGTH));
    if (text.size() > TEXT_LINE_LIMIT) {
        tooLong_ = true;
        rest_ = {};
        return line;
    }
    if (stop == std::string_view::npos) {
        rest_ = {};
        return line;
    }
    const char end = rest_[stop];
    if (end == TEXT_END) {
        rest_ = {};  // a Ctrl-Z ends the text for good
        return line;
    }
    rest_.remove_prefix(stop + 1);
    if (end == '\r' && !rest_.empty() && rest_.front() == '\n') rest_.remove_prefix(1);
    return line;
}
