#pragma once
// What the prescribed waits of a resistivity or Hall measurement come to before it runs: per
// switch configuration 12 s for the switch box's letters and the settle waits, and 0.25 s per
// reading. The quick measure window shows this estimate; the host's sequence editor adds it up
// over a sequence's lines, so both take it from here.

// The weight of a channel's mode in the estimate: 2, 4, 2, 4 for the resistivity modes, 2, 4, 8
// for the Hall modes; 0 for a mode the kind does not have.
int ConfigurationWeight(bool hall, int mode);

// Seconds for `weight` configurations of `readings` readings each.
double ConfigurationsTime_s(unsigned readings, int weight);
