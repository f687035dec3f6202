#include "core/text_lines.h"

std::string_view TextLines::nextLine() {
    if (eof()) {
        rest_ = {};
        return {};
    }
    // One pass over the bytes: most lines are a dozen characters, so a
    // search per kind of line end would cost more than the line itself.
    const char* const first = rest_.data();
    const std::size_t size = rest_.size();
    std::size_t stop = 0;
    while (stop < size && first[stop] != '\n' && first[stop] != '\r' && first[stop] != TEXT_END) ++stop;
    const std::string_view line(first, stop < TEXT_LINE_LENGTH ? stop : TEXT_LINE_LENGTH);
    if (stop > TEXT_LINE_LIMIT) {
        tooLong_ = true;
        rest_ = {};
        return line;
    }
    if (stop == size) {
        rest_ = {};
        return line;
    }
    const char end = first[stop];
    if (end == TEXT_END) {
        rest_ = {};  // a Ctrl-Z ends the text for good
        return line;
    }
    rest_.remove_prefix(stop + 1);
    if (end == '\r' && !rest_.empty() && rest_.front() == '\n') rest_.remove_prefix(1);
    return line;
}

void TextLines::skipLine(std::size_t length) {
    const bool crlf = rest_[length] == '\r' && length + 1 < rest_.size() && rest_[length + 1] == '\n';
    rest_.remove_prefix(length + (crlf ? 2 : 1));
}
