// The check's problems in words: one line each, the summary, and the JSON.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "area_image.h"
#include "check.h"
#include "names.h"

// The kind's name in both outputs, such as "loop-self".
const char* ProblemKindName(ProblemKind kind);

// A problem's line as check prints it: "KIND: TEXT", or "KIND (warning): TEXT".
std::string ProblemLine(const MasterBlock& mb, const Problem& p, NameMode mode);

// A problem's line without its kind, names as mode shows them.
std::string ProblemText(const MasterBlock& mb, const Problem& p, NameMode mode);

// The verdict's word in JSON: "sound", "problems", "blank", "not-a-master-block".
const char* CheckVerdictName(CheckVerdict verdict);

// "3 problems (1 loop-self, 2 orphan)" or "no problems", then
// "; 1 warning (1 reserved-device-name)" when there are warnings; counts
// by kind, in the order of the kinds.
std::string ProblemCountsText(const int counts[PROBLEM_KIND_COUNT]);

// Why a block looks like no master block, in one sentence.
std::string NoMasterBlockText(const NoMasterBlockFacts& facts);

// A verdict line first when the block looks like no master block, one
// line per problem (at most maxLines, -1 for all), then "LABEL: N problems
// (COUNT KIND, ...)" (or "no problems"), and "; N warnings (COUNT KIND, ...)"
// when there are warnings.
std::string FormatCheckText(const AreaImage& image, const std::vector<Problem>& problems,
                            NameMode mode, int maxLines = -1);
std::string FormatCheckJson(const AreaImage& image, const std::vector<Problem>& problems);
// The same report as a value, for a line of JSON Lines.
nlohmann::ordered_json CheckJsonValue(const AreaImage& image, const std::vector<Problem>& problems);
