-- Every control in the "widget_theme_android_holo_dark" theme.
THEME = "widget_theme_android_holo_dark"
require("gallery")
