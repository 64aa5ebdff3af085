#pragma once
// Words for the change lines of the mend, wrap and simplify stages: the tool's one report
// vocabulary (counts with their noun in the singular where there is one, large counts grouped in
// threes, "1 204 vertices").

#include "tools/report.h"
