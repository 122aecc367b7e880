-- Every control in the "widget_theme_android" theme.
THEME = "widget_theme_android"
require("gallery")
