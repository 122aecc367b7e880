-- Base class of the providers that implement a library's functions.
local KorvelPrototype = require("KorvelPrototype")

return KorvelPrototype:newClass("KorvelProvider")
