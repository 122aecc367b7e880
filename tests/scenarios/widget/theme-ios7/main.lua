-- Every control in the "widget_theme_ios7" theme.
THEME = "widget_theme_ios7"
require("gallery")
