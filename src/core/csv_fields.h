#pragma once
// The pieces every CSV layout is read with: lines (LF, CR LF or CR), fields
// (a separator, double quotes, blanks around), numbers (a decimal point, or a
// decimal comma where the separator is a semicolon).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text without a UTF-8 byte-order mark.
std::string_view withoutByteOrderMark(std::string_view text);

// Walks the lines of a text; line numbers from 1.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}
    bool next(std::string_view& line);
    long number() const { return number_; }
    std::size_t offset() const { return at_; }  // where the next line starts
    void seek(std::size_t offset, long number) {
        at_ = offset;
        number_ = number;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    long number_ = 0;
};

std::string_view trimBlanks(std::string_view s);

// The fields of a line, blanks around them and enclosing quotes taken off.
// The views point into the line, or into scratch where a doubled quote had
// to be undone; scratch must outlive them.
void splitFields(std::string_view line, char separator, std::vector<std::string_view>& fields,
                 std::vector<std::string>& scratch);

// The same as owned strings, trailing empty fields dropped.
std::vector<std::string> headerFields(std::string_view line, char separator);

// A number field: optional sign, digits, a point (or a comma with
// decimalComma), an exponent. Nothing else, nothing infinite.
std::optional<double> parseField(std::string_view field, bool decimalComma);


// True when every field that is not empty is a number and there is one at least.
bool isNumberRow(const std::vector<std::string_view>& fields, bool decimalComma);

// A number for a message: nine significant digits, so a computed step of
// 1e-05 does not read 9.999999999999999e-06.
std::string messageNumber(double v);

// Case-insensitive equality for ASCII words.
bool sameWord(std::string_view a, std::string_view b);
bool startsWithWord(std::string_view text, std::string_view prefix);
