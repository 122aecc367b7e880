-- Every control in the "widget_theme_ios" theme.
THEME = "widget_theme_ios"
require("gallery")
