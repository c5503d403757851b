/*
 * Builds parameter file text for tests: ParamLine formats one element, ParamFileLines puts given
 * lines between the XML declaration and the Root tags, and ParamFileText joins the two for a
 * key-value list; With edits such a list before it is written.
 */
#include "support/param_file_text.h"

#include <algorithm>

namespace boolsaxs::testing_support {

std::string ParamLine(const std::string& key, const std::string& value) {
    return "  <" + key + " Value=\"" + value + "\"/>";
}

std::string ParamFileLines(const std::vector<std::string>& lines, const std::string& lineEnd) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + lineEnd + "<Root>" + lineEnd;
    for (const auto& line : lines) text += line + lineEnd;
    return text + "</Root>" + lineEnd;
}

std::string ParamFileText(const ParamList& params, const std::string& lineEnd) {
    std::vector<std::string> lines;
    for (const auto& [key, value] : params) lines.push_back(ParamLine(key, value));
    return ParamFileLines(lines, lineEnd);
}

// Each change replaces the value of the first entry with its key, or is appended if no entry has
// it; with a key repeated in the changes, the last value wins.
ParamList With(ParamList params, const ParamList& changes) {
    for (const auto& [key, value] : changes) {
        auto at = std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.first == key; });
        if (at == params.end()) {
            params.push_back({key, value});
        } else {
            at->second = value;
        }
    }
    return params;
}

}  // namespace boolsaxs::testing_support
