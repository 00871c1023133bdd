// The reference recording's traces under the run's: each paired channel's
// in its colour, dotted, on the run's time axis shifted by the offset.
#pragma once
#include <cstdint>

#include "viewer/state/state.h"

// referencetrace.cpp: for the plot engine, after the strips are laid out
// and before the run's traces.
// The layout of a reference trace of n records on the run's columns: its
// own period, the run's window moved back by the offset; the step is
// AUTO's (about a record a column), MANU's, or every record in the peaks
// view.
TraceLayout referenceLayout(std::int64_t n);
// Every paired channel's reference trace; key: a key read meanwhile (ESC
// stops them).
void drawReferenceTraces(std::uint8_t& key);
