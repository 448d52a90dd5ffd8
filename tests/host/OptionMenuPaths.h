/*
 * Gives tests that check the option's menus one shared list of expected paths, so that the texts
 * and their order are stated once.
 */
#pragma once
// The option's eleven menu items as the host's menus name them, in the order the option adds them.
#include <array>

// The commas separate menu levels, and the ampersands are part of the text to compare. The size is
// fixed: a twelfth entry would not compile, while a removed one would leave a null pointer at the
// end.
inline constexpr std::array<const char*, 11> kOptionMenuPaths = {"&Utilities,Resistra",
                                                                 "&Utilities,Resistra,IV Curve",
                                                                 "&Utilities,Resistra,Switch Utility",
                                                                 "&View,Resistra",
                                                                 "&View,Resistra Log",
                                                                 "&Help,About Resistra",
                                                                 "&Measure,Add Datafile Comment",
                                                                 "&Measure,Resistivity",
                                                                 "&Measure,Hall Effect",
                                                                 "&Sample,Description",
                                                                 "&Sample,&Install..."};
