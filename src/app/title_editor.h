#pragma once
// The chart title's editor (menu Opzioni > Titolo): the title edited in a
// window, then the title strip redrawn.
void editTitle();
