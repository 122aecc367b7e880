/*
 * Splits the first non-empty of LC_ALL, LC_MESSAGES and LANG into language and country, while
 * LANGUAGE can change only the UI language.
 */
#include "system/Qel_LinuxLocale.hpp"

#include <algorithm>
#include <cstdlib>

namespace Qel
{

namespace
{

// "de_DE.UTF-8" gives "de_DE"; a name without either mark is kept whole.
std::string WithoutCodesetAndModifier(const std::string& name)
{
    return name.substr(0, name.find_first_of(".@"));
}

} // namespace

LocaleParts CurrentLocale()
{
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string name;
    for (const char* variable : names)
    {
        const char* value = std::getenv(variable);
        if (value && *value)
        {
            name = value;
            break;
        }
    }
    name = WithoutCodesetAndModifier(name);
    // These names carry no language, so US English stands in.
    if (name.empty() || name == "C" || name == "POSIX")
    {
        name = "en_US";
    }
    LocaleParts parts;
    const std::string::size_type underscore = name.find('_');
    parts.language = name.substr(0, underscore);
    if (underscore != std::string::npos)
    {
        parts.country = name.substr(underscore + 1);
    }

    const char* languages = std::getenv("LANGUAGE");
    std::string first = languages ? languages : "";
    // Only the first entry of the list counts: "de_AT:de:en" ends as "de-AT".
    first = WithoutCodesetAndModifier(first.substr(0, first.find(':')));
    if (first.empty() || first == "C" || first == "POSIX")
    {
        // Without a usable LANGUAGE the UI follows the locale chosen above.
        first = parts.Identifier();
    }
    std::replace(first.begin(), first.end(), '_', '-');
    parts.uiLanguage = first;
    return parts;
}

} // namespace Qel
