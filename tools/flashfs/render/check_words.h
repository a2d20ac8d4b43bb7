// The check's problems in words: one line each, the summary, and the JSON.
#pragma once

#include <string>
#include <vector>

#include "area_image.h"
#include "check.h"
#include "names.h"

// The kind's name in both outputs, such as "loop-self".
const char* ProblemKindName(ProblemKind kind);

// The verdict's word in JSON, such as "not-a-master-block".
const char* CheckVerdictWord(CheckVerdict verdict);

// A problem's line without its kind, names as mode shows them.
std::string ProblemText(const MasterBlock& mb, const Problem& p, NameMode mode);

// Why a block looks like no master block, in one sentence.
std::string NoMasterBlockText(const NoMasterBlockFacts& facts);

// A verdict line first when the block looks like no master block, one
// line per problem (at most maxLines, -1 for all), then "LABEL: N problems
// (COUNT KIND, ...)" (or "no problems").
std::string FormatCheckText(const AreaImage& image, const std::vector<Problem>& problems,
                            NameMode mode, int maxLines = -1);
std::string FormatCheckJson(const AreaImage& image, const std::vector<Problem>& problems);
