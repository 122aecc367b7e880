#pragma once

#include <string>
#include <vector>

class KorvelView;

namespace Qel
{

// The input player's lines for the plugin services: `ads`, `att`, `popup`
// and `notify` (docs/input-script.md). `words` start with the kind.
class PluginScript
{
public:
    static bool IsKind(const std::string& kind);
    // Empty when the line is well formed, else what was expected.
    static std::string Check(const std::vector<std::string>& words);
    // False when there was nothing to act on.
    static bool Apply(const std::vector<std::string>& words, KorvelView& view);
};

} // namespace Qel
