#pragma once
// Stampe > Dati: the printer's reset with its Retry/Exit check, then the
// results report of the analysis on the screen.
void printReport();
