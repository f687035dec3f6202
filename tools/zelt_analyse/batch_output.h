#pragma once
// The batch tool's three forms of output: a table for people (the numbers
// as ZELT's harmonics table writes them), CSV with one header row (RFC 4180)
// and JSON, one object per input (numbers in full, shortest round-trip form).
#include <optional>
#include <string>
#include <string_view>

#include "batch_analysis.h"

enum class OutputFormat { Table, Csv, Json };

// The text of a number that reads back as the same double; "" for a value
// that is not finite.
std::string fullNumber(double value);

// A CSV field, quoted when it holds a comma, a quote, CR or LF.
std::string csvField(std::string_view text);
// A JSON string literal with its quotes.
std::string jsonString(std::string_view text);

std::string csvHeader(bool limits);
// The CSV rows of one analysed input: one per channel and harmonic.
std::string csvRows(std::string_view name, const BatchResult& result, bool limits);
// The same rows appended to out, whose buffer a batch reuses from one input
// to the next.
void appendCsvRows(std::string& out, std::string_view name, const BatchResult& result, bool limits);
// One JSON object for an input, an error object when it failed.
std::string jsonObject(std::string_view name, const BatchResult& result, bool limits);
void appendJsonObject(std::string& out, std::string_view name, const BatchResult& result, bool limits);
// The table of one analysed input.
std::string tableText(std::string_view name, const BatchResult& result, bool limits);
