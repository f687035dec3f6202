#pragma once
// The lines of a text, by the rules of the analyser's text files: a line ends
// at LF, CR LF or CR; a Ctrl-Z ends the text; only the first 255 characters
// of a line are kept. The screen reads files from disk by these rules
// (pc::TextReader, a LineSource); the tools and the fuzzers read bytes.
#include <cstddef>
#include <string>
#include <string_view>

constexpr char TEXT_END = '\x1A';            // Ctrl-Z
constexpr std::size_t TEXT_LINE_LENGTH = 255;  // characters kept of a line
// Longest line a reader goes through: far beyond any number or any line of a
// signal file, and read in a moment. A longer one is no text at all (a disk
// image, a terabyte of zeros): reading stops inside it, as at the end, and
// lineTooLong() says so.
constexpr std::size_t TEXT_LINE_LIMIT = std::size_t{1} << 20;

// Lines by those rules from wherever they come: the readers of the cores
// take any source.
class LineSource {
public:
    virtual ~LineSource() = default;
    // No characters left before the end of the text (or a Ctrl-Z).
    virtual bool eof() = 0;
    // The next line without its end; "" at the end of the text.
    virtual std::string readLine() = 0;
    // The reading stopped at a line longer than TEXT_LINE_LIMIT.
    virtual bool lineTooLong() const { return false; }
    // The errno of a read error that stopped the reading, 0 for none.
    virtual int readError() const { return 0; }
};

// The lines of bytes in memory.
class TextLines final : public LineSource {
public:
    // The bytes are not copied and must outlive the reading.
    explicit TextLines(std::string_view bytes) : rest_(bytes) {}
    bool eof() override { return rest_.empty() || rest_.front() == TEXT_END; }
    std::string readLine() override { return std::string(nextLine()); }
    // The next line as readLine gives it, without a copy: a view into the
    // bytes (a batch of files reads millions of lines).
    std::string_view nextLine();
    bool lineTooLong() const override { return tooLong_; }
    // The bytes not yet read, for a reader that takes a line its own way.
    std::string_view rest() const { return rest_; }
    // Steps over a line that rest() shows to be length characters (fewer
    // than TEXT_LINE_LENGTH, none of them a line end or a Ctrl-Z) followed by
    // CR, LF or CR LF, as nextLine would.
    void skipLine(std::size_t length);

private:
    std::string_view rest_;
    bool tooLong_ = false;
};
