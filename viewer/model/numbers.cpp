/*
 * Fixed answers that ignore the text given: both parsers store 0, parseNumber with kind 1, and the
 * two forms come back as empty strings.
 */
#include "viewer/model/numbers.h"
// placeholder until the number helpers land
bool readNumber(std::string_view, Real& value) { value = 0; return false; }
void parseNumber(std::string_view, Real& value, FormatKind& kind) { value = 0; kind = 1; }
std::int32_t roundReal(Real value, std::string_view) { return static_cast<std::int32_t>(value); }
std::string exponentForm(Real, int) { return {}; }
std::string fixedForm(Real, int, int) { return {}; }
