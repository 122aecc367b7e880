#pragma once

#include <string>

namespace Qel
{

// The user's locale as a phone would report it, from the first set of
// LC_ALL, LC_MESSAGES and LANG ("de_AT.UTF-8@euro": language "de", country
// "AT"); "C", "POSIX" or nothing mean en_US. The interface language is the
// first entry of LANGUAGE, else the locale written "de-AT". The process
// locale itself is never changed: Lua's number texts follow it.
struct LocaleParts
{
    std::string language;
    std::string country;
    std::string uiLanguage;

    std::string Identifier() const { return country.empty() ? language : language + "_" + country; }
};

LocaleParts CurrentLocale();

} // namespace Qel
