#pragma once
// Dialog forms: a window with a title and a list of fields, edited in place.
// A field's value is a pointer to the setting itself, so every change takes
// effect at once and the forms layer needs nothing of the application.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/menus.h"
#include "ui/text_cells.h"

enum class FieldKind : std::uint8_t { CheckBox = 0, Integer = 1, Choice = 5, Text = 6 };

struct CheckBoxValue {
    bool* set = nullptr;
    char markSet = 'X';
    char markClear = ' ';
};

struct IntegerValue {
    std::int16_t* value = nullptr;
    std::int16_t maximum = 0;
    std::int16_t minimum = 0;
};

struct ChoiceValue {
    std::uint8_t* index = nullptr;        // from 1
    const std::string* list = nullptr;    // entries 1..entryCount at list[0..]
    std::uint8_t entryCount = 0;
};

struct TextValue {
    std::string* text = nullptr;
};

// Only the value record of the field's kind is used.
struct FormField {
    std::uint8_t column = 0, row = 0;
    std::string label;
    bool labelBefore = false;
    FieldKind kind = FieldKind::CheckBox;
    CheckBoxValue checkBox;
    IntegerValue integer;
    ChoiceValue choice;
    TextValue text;
    std::uint8_t maxLength = 0;  // text fields
};

struct Form {
    std::uint8_t left = 0, top = 0, right = 0, bottom = 0;  // window corners in cells
    std::string title;
    std::uint8_t fieldCount = 0;
    std::uint8_t rowStep = 1;
    std::vector<FormField> fields;      // field n is fields[n - 1]
    StatusKey* statusKeys = nullptr;    // may be none
};

constexpr CellAttr FORM_COLOURS = 0x31;
constexpr CellAttr FORM_SELECT_COLOURS = 0x3F;
constexpr int INTEGER_FIELD_WIDTH = 5;

extern bool formClosed;            // no form is open
extern std::int16_t currentField;  // highlighted field of the open form

// Field n (1-based) of a form.
FormField& formField(Form& form, int n);
const FormField& formField(const Form& form, int n);

// Handles one key of the form, opening its window first when no form is open.
void runForm(Form& form);
void formStep(Form& form);
void drawField(const Form& form, int n, bool highlighted);
// Enter on field n.
void editField(Form& form, int n);
// The list window opens below the field, inside the open form's frame, so
// the form is needed for its corners. Result: the chosen index.
int chooseFromList(const Form& form, const std::string* list, int count, int index,
                   const FormField& field);

// The text shown for a field's value (without the trailing space).
std::string fieldValueText(const FormField& field);
// A typed integer: leading spaces skipped, optional sign, 0 when the text is
// not a number; the low 16 bits of the value, read as signed.
std::int16_t parseFormInteger(std::string_view text);
