#include "app/settings_forms.h"

#include "state/app_state.h"
#include "ui/text_cells.h"

namespace {

FormField checkBox(int column, int row, const char* label, bool* set) {
    FormField f;
    f.column = static_cast<std::uint8_t>(column);
    f.row = static_cast<std::uint8_t>(row);
    f.label = label;
    f.kind = FieldKind::CheckBox;
    f.checkBox = {set, 'X', ' '};
    return f;
}

FormField integer(int column, int row, const char* label, std::int16_t* value, std::int16_t minimum,
                  std::int16_t maximum) {
    FormField f;
    f.column = static_cast<std::uint8_t>(column);
    f.row = static_cast<std::uint8_t>(row);
    f.label = label;
    f.kind = FieldKind::Integer;
    f.integer = {value, maximum, minimum};
    return f;
}

Form makeForm(int left, int top, int right, int bottom, const char* title,
              std::vector<FormField> fields) {
    Form form;
    form.left = static_cast<std::uint8_t>(left);
    form.top = static_cast<std::uint8_t>(top);
    form.right = static_cast<std::uint8_t>(right);
    form.bottom = static_cast<std::uint8_t>(bottom);
    form.title = title;
    form.fieldCount = static_cast<std::uint8_t>(fields.size());
    form.rowStep = 1;
    form.fields = std::move(fields);
    form.statusKeys = nullptr;
    return form;
}

}  // namespace

// The forms point at the fields of the one global state, which lives for the
// whole run; resetting it assigns in place, so the pointers stay valid.
Form& harmonicsForm() {
    static Form form = makeForm(10, 3, 25, 6, "Armoniche",
                                {integer(2, 2, "N.Arm", &app.harmonicCount, 1, MAX_HARMONICS)});
    return form;
}

Form& optionsForm() {
    static Form form = [] {
        FormField printer;
        printer.column = 13;
        printer.row = 4;
        printer.label = "Stampante: ";
        printer.labelBefore = true;
        printer.kind = FieldKind::Choice;
        printer.choice = {&app.printerModel, printerNames.data(),
                          static_cast<std::uint8_t>(printerNames.size())};
        return makeForm(40, 3, 70, 8, "Opzioni",
                        {checkBox(2, 2, "Confronto", &app.compareChannels),
                         checkBox(2, 3, "Grafico", &app.lineGraph), printer});
    }();
    return form;
}

Form& channelsForm() {
    static Form form = [] {
        std::vector<FormField> fields;
        fields.push_back(integer(2, 2, " Canale da analizzare", &app.analysisChannel, 1, 4));
        const char* labels[4] = {" Canale 1", " Canale 2", " Canale 3", " Canale 4"};
        for (int i = 1; i <= 4; ++i) fields.push_back(checkBox(2, 2 + i, labels[i - 1], &app.channelEnabled[i]));
        for (int i = 1; i <= 4; ++i) {
            FormField note;
            note.column = 15;
            note.row = static_cast<std::uint8_t>(2 + i);
            note.labelBefore = true;
            note.kind = FieldKind::Text;
            note.text = {&app.channelNote[i]};
            note.maxLength = 9;
            fields.push_back(note);
        }
        return makeForm(42, 3, 73, 9, "Canali da visualizzare", std::move(fields));
    }();
    return form;
}

void runSettingsForm(Form& form) {
    lastKey = 0;
    if (!formClosed) return;
    do {
        runForm(form);
    } while (!formClosed);
}
