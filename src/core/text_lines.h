#pragma once
// The lines of a text held in memory, by the rules of the analyser's text
// files: a line ends at LF, CR LF or CR; a Ctrl-Z ends the text; only the
// first 255 characters of a line are kept. The screen reads files from disk
// by the same rules (pc::TextReader); the tools and the fuzzers read bytes.
#include <cstddef>
#include <string>
#include <string_view>

constexpr char TEXT_END = '\x1A';            // Ctrl-Z
constexpr std::size_t TEXT_LINE_LENGTH = 255;  // characters kept of a line

class TextLines {
public:
    // The bytes are not copied and must outlive the reading.
    explicit TextLines(std::string_view bytes) : rest_(bytes) {}
    // No characters left before the end of the text (or a Ctrl-Z).
    bool eof() const { return rest_.empty() || rest_.front() == TEXT_END; }
    // The next line without its end; "" at the end of the text.
    std::string readLine();

private:
    std::string_view rest_;
};
