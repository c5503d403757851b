// The text of a parameter file for tests: the XML declaration and the root
// start tag, one element line per parameter, and the closing root line.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace boolsaxs::testing_support {

using ParamList = std::vector<std::pair<std::string, std::string>>;

// One parameter line: <key Value="value"/>
std::string ParamLine(const std::string& key, const std::string& value);

// The whole file, every line ended by `lineEnd`.
std::string ParamFileText(const ParamList& params, const std::string& lineEnd = "\r\n");

// The same with the given parameter lines written as they are.
std::string ParamFileLines(const std::vector<std::string>& lines, const std::string& lineEnd = "\r\n");

// The parameters with some values replaced (in place) or added (at the end).
ParamList With(ParamList params, const ParamList& changes);

}  // namespace boolsaxs::testing_support
