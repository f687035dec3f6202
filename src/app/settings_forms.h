#pragma once
// The three settings forms of the analyser, bound to the fields of `app`.
#include "forms/dialog_forms.h"

Form& harmonicsForm();  // "Armoniche"
Form& optionsForm();    // "Opzioni"
Form& channelsForm();   // "Canali da visualizzare"

// What the form commands do: lastKey cleared, then the form runs key by key
// until the user leaves it with Esc.
void runSettingsForm(Form& form);
