#pragma once

#include <string>
#include <vector>

class KorvelView;

namespace Qel
{

// The input player's lines for the plugin services: `ads`, `att`, `popup`
// and `notify` (docs/input-script.md), checked by the input player. `words`
// start with the kind.
class PluginScript
{
public:
    // False when there was nothing to act on.
    static bool Apply(const std::vector<std::string>& words, KorvelView& view);
};

} // namespace Qel
